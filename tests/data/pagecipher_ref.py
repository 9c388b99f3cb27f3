"""Independent reference of the database page cipher and its rollback journal, written from the file
format alone (hashlib for MD5, python3-cryptography for AES, RC4 by hand). Used by the Python tests
to check files that the C++ code writes, and to build files and journals that it must read."""
import hashlib
import struct

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

PADDING = bytes.fromhex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A")
SALT = b"sAlT"
JOURNAL_MAGIC = bytes.fromhex("d9d505f920a163d7")


def md5(data):
    return hashlib.md5(data).digest()


def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) & 0xFF
        s[i], s[j] = s[j], s[i]
    out = bytearray()
    i = j = 0
    for byte in data:
        i = (i + 1) & 0xFF
        j = (j + s[i]) & 0xFF
        s[i], s[j] = s[j], s[i]
        out.append(byte ^ s[(s[i] + s[j]) & 0xFF])
    return bytes(out)


def pad(key):
    key = bytes(key[:32])
    return key + PADDING[:32 - len(key)]


def derive_key(key):
    user_pad = pad(key)
    d = md5(pad(b""))
    for _ in range(50):
        d = md5(d)
    owner = user_pad
    for i in range(20):
        owner = rc4(bytes(b ^ i for b in d), owner)
    d = md5(user_pad + owner)
    for _ in range(50):
        d = md5(d)
    return d


def page_iv(pgno):
    z = (pgno + 1) & 0xFFFFFFFF
    if z >= 1 << 31:
        z -= 1 << 32
    buf = b""
    for _ in range(4):
        q = int(z / 52774)  # C division truncates towards zero
        r = z - q * 52774
        z = 40692 * r - 3791 * q
        if z < 0:
            z += 2147483399
        buf += struct.pack("<I", z & 0xFFFFFFFF)
    return md5(buf)


def page_key(file_key, pgno):
    return md5(file_key + struct.pack("<I", pgno) + SALT)


def crypt_page(file_key, pgno, data, encrypt):
    c = Cipher(algorithms.AES(page_key(file_key, pgno)), modes.CBC(page_iv(pgno)))
    op = c.encryptor() if encrypt else c.decryptor()
    return op.update(data) + op.finalize()


def page_size_of_plain(header):
    size = struct.unpack(">H", header[16:18])[0]
    return 65536 if size == 1 else size


def page_size_of_keyed(data, file_key):
    head = crypt_page(file_key, 1, data[:32], False)
    assert head[:16] == b"SQLite format 3\0", "page 1 does not decipher to a database header"
    return page_size_of_plain(head)


def decipher_file(data, file_key, lock_page_byte=1 << 30):
    size = page_size_of_keyed(data, file_key)
    lock_page = lock_page_byte // size + 1
    out = bytearray()
    for i in range(len(data) // size):
        page = data[i * size:(i + 1) * size]
        out += page if i + 1 == lock_page else crypt_page(file_key, i + 1, page, False)
    return bytes(out)


def encipher_file(data, file_key, lock_page_byte=1 << 30):
    size = page_size_of_plain(data)
    lock_page = lock_page_byte // size + 1
    out = bytearray()
    for i in range(len(data) // size):
        page = data[i * size:(i + 1) * size]
        out += page if i + 1 == lock_page else crypt_page(file_key, i + 1, page, True)
    return bytes(out)


def cksum(init, image):
    total = init
    i = len(image) - 200
    while i > 0:
        total += image[i]
        i -= 200
    return total & 0xFFFFFFFF


def read_journal(data):
    """Records of a rollback journal as (pgno, image, stored checksum, checksum init), header by
    header, up to the record count of each header (0xFFFFFFFF: as many as the file holds)."""
    records = []
    offset = 0
    while offset + 28 <= len(data) and data[offset:offset + 8] == JOURNAL_MAGIC:
        n_rec, init, _db_size, sector, page = struct.unpack(">IIIII", data[offset + 8:offset + 28])
        pos = offset + sector
        rec_size = page + 8
        if n_rec == 0xFFFFFFFF:
            n_rec = (len(data) - pos) // rec_size
        for _ in range(n_rec):
            if pos + rec_size > len(data):
                break
            pgno = struct.unpack(">I", data[pos:pos + 4])[0]
            image = data[pos + 4:pos + 4 + page]
            stored = struct.unpack(">I", data[pos + 4 + page:pos + 8 + page])[0]
            records.append((pgno, image, stored, init))
            pos += rec_size
        offset = (pos + sector - 1) // sector * sector
    return records


def build_journal(pages, page_size, db_pages, init=0x12345678, sector=512):
    """A hot rollback journal holding the given {pgno: stored image} with codec-era checksums
    (over the image as stored)."""
    header = JOURNAL_MAGIC + struct.pack(">IIIII", len(pages), init, db_pages, sector, page_size)
    out = bytearray(header.ljust(sector, b"\0"))
    for pgno, image in sorted(pages.items()):
        out += struct.pack(">I", pgno) + image + struct.pack(">I", cksum(init, image))
    return bytes(out)
