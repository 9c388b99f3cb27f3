"""Checks the keyed database files of the C++ code against the independent Python reference of the
page format (pagecipher_ref.py): deciphering, enciphering, rollback journals and hot-journal
recovery. The C++ side is driven through the kelvo_cipherdb tool."""
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pagecipher_ref as ref  # noqa: E402

TOOL = os.path.join(os.environ.get("KELVO_TOOLS_DIR", "tools"), "kelvo_cipherdb")
KEY = bytes(range(16))
KEY_HEX = KEY.hex()
WRONG_HEX = "ff" * 16


def tool(*args, env=None):
    return subprocess.run([TOOL, *args], capture_output=True, text=True, timeout=60, env=env)


def rows_of_plain(path):
    con = sqlite3.connect(path)
    try:
        assert con.execute("PRAGMA integrity_check").fetchone()[0] == "ok"
        return ["%d|%s|%.1f|%s" % (i, n, s, d.hex().upper())
                for i, n, s, d in con.execute("SELECT ID, Name, Score, Data FROM T ORDER BY ID")]
    finally:
        con.close()


def rows_of_dump(out):
    lines = out.splitlines()
    assert lines[0] == "integrity: ok", lines[:1]
    return lines[1:]


class PageFormat(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kelvo-pages-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def make_keyed(self, name="keyed.db", rows=300):
        db = self.path(name)
        self.assertEqual(tool("create", db, KEY_HEX, str(rows)).returncode, 0)
        with open(db, "rb") as f:
            return db, f.read()

    def test_keyed_file_deciphers_to_the_same_rows_and_enciphers_back_identically(self):
        db, keyed = self.make_keyed()
        self.assertNotEqual(keyed[:16], b"SQLite format 3\0")
        file_key = ref.derive_key(KEY)
        plain = ref.decipher_file(keyed, file_key)
        self.assertEqual(ref.page_size_of_plain(plain), 1024)
        plain_path = self.path("plain.db")
        with open(plain_path, "wb") as f:
            f.write(plain)
        dumped = tool("dump", db, KEY_HEX)
        self.assertEqual(dumped.returncode, 0, dumped.stdout)
        self.assertEqual(rows_of_plain(plain_path), rows_of_dump(dumped.stdout))
        self.assertEqual(ref.encipher_file(plain, file_key), keyed)

    def test_reference_enciphered_file_opens_in_cpp(self):
        for page_size in (1024, 4096):
            plain_path = self.path("ref%d.db" % page_size)
            con = sqlite3.connect(plain_path)
            con.execute("PRAGMA page_size=%d" % page_size)
            con.execute("CREATE TABLE T(ID INTEGER PRIMARY KEY, Name TEXT, Score REAL, Data BLOB)")
            con.executemany("INSERT INTO T VALUES(?,?,?,?)",
                            [(i, "Name %d" % i, i / 4, bytes([i % 256]) * (i % 50 + 1)) for i in range(1, 400)])
            con.commit()
            con.close()
            with open(plain_path, "rb") as f:
                plain = f.read()
            keyed_path = self.path("refkeyed%d.db" % page_size)
            with open(keyed_path, "wb") as f:
                f.write(ref.encipher_file(plain, ref.derive_key(KEY)))
            dumped = tool("dump", keyed_path, KEY_HEX)
            self.assertEqual(dumped.returncode, 0, dumped.stdout)
            self.assertEqual(rows_of_dump(dumped.stdout), rows_of_plain(plain_path))
            for other in ("-", WRONG_HEX):
                result = tool("dump", keyed_path, other)
                self.assertEqual((result.returncode, result.stdout.strip()), (2, "unreadable wrong_key"))
            result = tool("dump", plain_path, KEY_HEX)
            self.assertEqual((result.returncode, result.stdout.strip()), (2, "unreadable wrong_key"))

    def crashed(self):
        """A keyed file, its bytes before the crash, and the crash leftovers (file and journal)."""
        db, before = self.make_keyed(rows=2000)
        self.assertEqual(tool("crash", db, KEY_HEX).returncode, 0)
        journal = db + "-journal"
        self.assertTrue(os.path.exists(journal))
        with open(db, "rb") as f:
            after = f.read()
        with open(journal, "rb") as f:
            jbytes = f.read()
        return db, before, after, jbytes

    def test_crash_leaves_a_codec_era_journal(self):
        db, before, after, jbytes = self.crashed()
        self.assertNotEqual(after[:len(before)], before, "pages reached the file before the crash")
        records = ref.read_journal(jbytes)
        self.assertGreater(len(records), 10)
        file_key = ref.derive_key(KEY)
        page = 1024
        for pgno, image, stored, init in records:
            self.assertEqual(stored, ref.cksum(init, image), "page %d" % pgno)
            # The image is the page as it was on disk: enciphered under the read key.
            self.assertEqual(image, before[(pgno - 1) * page:pgno * page], "page %d" % pgno)
            plain = ref.crypt_page(file_key, pgno, image, False)
            if pgno == 1:
                self.assertEqual(plain[:16], b"SQLite format 3\0")
            else:  # a b-tree page, or an overflow or freelist page
                self.assertIn(plain[0], (0x00, 0x02, 0x05, 0x0A, 0x0D), "page %d" % pgno)

    def test_next_open_restores_the_file_byte_for_byte(self):
        db, before, after, jbytes = self.crashed()
        expected_rows = rows_of_dump(tool("dump", db, KEY_HEX).stdout)  # restores, too
        for key in ("-", WRONG_HEX, KEY_HEX):
            with self.subTest(first_open=key):
                with open(db, "wb") as f:
                    f.write(after)
                with open(db + "-journal", "wb") as f:
                    f.write(jbytes)
                tool("dump", db, key)
                with open(db, "rb") as f:
                    self.assertEqual(f.read(), before)
                self.assertFalse(os.path.exists(db + "-journal"))
                self.assertEqual(rows_of_dump(tool("dump", db, KEY_HEX).stdout), expected_rows)

    def test_reference_journal_rolls_back(self):
        db, before = self.make_keyed()
        page = 1024
        pages = {n: before[(n - 1) * page:n * page] for n in (1, 2, 5, 9)}
        journal = ref.build_journal(pages, page, len(before) // page)
        damaged = bytearray(before)
        for n in pages:
            damaged[(n - 1) * page:n * page] = os.urandom(page)
        damaged += os.urandom(3 * page)  # pages added by the interrupted transaction
        with open(db, "wb") as f:
            f.write(damaged)
        with open(db + "-journal", "wb") as f:
            f.write(journal)
        dumped = tool("dump", db, KEY_HEX)
        self.assertEqual(dumped.returncode, 0, dumped.stdout)
        with open(db, "rb") as f:
            self.assertEqual(f.read(), before)

    def test_rekey_round_trip_matches_the_reference(self):
        db = self.path("plain.db")
        self.assertEqual(tool("create", db, "-", "200").returncode, 0)
        rows = rows_of_plain(db)
        self.assertEqual(tool("rekey", db, "-", KEY_HEX).returncode, 0)
        with open(db, "rb") as f:
            keyed = f.read()
        plain = ref.decipher_file(keyed, ref.derive_key(KEY))
        check = self.path("check.db")
        with open(check, "wb") as f:
            f.write(plain)
        self.assertEqual(rows_of_plain(check), rows)
        self.assertEqual(tool("rekey", db, KEY_HEX, "-").returncode, 0)
        self.assertEqual(rows_of_plain(db), rows)

    def test_a_cap_that_names_no_level_is_reported_and_the_bytes_stay_right(self):
        env = dict(os.environ, KELVO_CPU_FEATURES_CAP="avx3")
        db = self.path("capped.db")
        result = tool("create", db, KEY_HEX, "50", env=env)
        self.assertEqual(result.returncode, 0)
        self.assertIn('KELVO_CPU_FEATURES_CAP="avx3" is not one of baseline, aesni, avx2, vaes, avx512', result.stderr)
        with open(db, "rb") as f:
            keyed = f.read()
        plain = ref.decipher_file(keyed, ref.derive_key(KEY))
        self.assertEqual(ref.encipher_file(plain, ref.derive_key(KEY)), keyed)
        check = self.path("check.db")
        with open(check, "wb") as f:
            f.write(plain)
        self.assertEqual(len(rows_of_plain(check)), 50)


if __name__ == "__main__":
    unittest.main(verbosity=2)
