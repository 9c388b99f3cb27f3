// Shared main of every test executable: a QApplication (offscreen in tests) around GoogleTest.
// A run in which every selected test skipped itself (an end-to-end test without pcscd, say) exits with
// kSkippedExitCode, which CTest reports as skipped rather than passed. A test filter that selects no test
// fails the run: a CTest entry that runs part of a program (one kind of file, say) would otherwise pass
// without running anything once a test or parameter it names is renamed.
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {
constexpr int kSkippedExitCode = 77;       // SKIP_RETURN_CODE in tests/CMakeLists.txt
constexpr int kNothingSelectedExitCode = 2; // any failure but the skip code
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
    const std::string filter = GTEST_FLAG_GET(filter);
    if (run.test_to_run_count() == 0 && filter != "*") {
        std::fprintf(stderr, "%s: the test filter \"%s\" selects no test\n", argv[0], filter.c_str());
        return kNothingSelectedExitCode;
    }
    if (result == 0 && run.test_to_run_count() > 0 && run.skipped_test_count() == run.test_to_run_count())
        return kSkippedExitCode;
    return result;
}
