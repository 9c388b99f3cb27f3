"""The crash test runs as one CTest entry per kind of file, each with a test filter. A filter that selects no
test (a kind of file renamed, say) must fail its entry rather than pass without running anything: the shared
test main (tests/support/TestMain.cpp) answers an error for it. A filter that selects tests runs them."""
import os
import subprocess
import unittest

PROGRAM = os.path.join(os.environ.get("KELVO_TEST_BIN_DIR", "tests"), "kelvo_data_test_cipher_crash")


def run(*args):
    return subprocess.run([PROGRAM, *args], capture_output=True, text=True, timeout=120)


class FilterTest(unittest.TestCase):
    def test_a_filter_that_selects_no_test_fails(self):
        for args in (["--gtest_filter=*/NoSuchKind"], ["--gtest_filter=*/NoSuchKind", "--gtest_list_tests"]):
            with self.subTest(args=args):
                result = run(*args)
                self.assertNotIn(result.returncode, (0, 77), result.stdout + result.stderr)
                self.assertIn('the test filter "*/NoSuchKind" selects no test', result.stderr)

    def test_a_filter_that_selects_tests_passes(self):
        # Listing runs none of the selected tests, and answers success.
        result = run("--gtest_filter=*/Keyed", "--gtest_list_tests")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("Keyed", result.stdout)


if __name__ == "__main__":
    unittest.main()
