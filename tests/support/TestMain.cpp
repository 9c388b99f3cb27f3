// Shared main of every test executable: a QApplication (offscreen in tests) around GoogleTest.
// A run in which every selected test skipped itself (an end-to-end test without pcscd, say) exits with
// kSkippedExitCode, which CTest reports as skipped rather than passed.
#include <QApplication>
#include <gtest/gtest.h>

namespace {
constexpr int kSkippedExitCode = 77; // SKIP_RETURN_CODE in tests/CMakeLists.txt
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
    if (result == 0 && run.test_to_run_count() > 0 && run.skipped_test_count() == run.test_to_run_count())
        return kSkippedExitCode;
    return result;
}
