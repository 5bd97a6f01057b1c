// The native progress window in a program that lacks the module's resources,
// as a module built without template 138 would be: the dialog cannot be
// made. The run names why on standard error and in its record, runs nothing
// and keeps the result 0.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "camera/AdjustmentState.h"
#include "camera/RunRecord.h"
#include "ui/ProgressDialog.h"
#include "ui/win32/Win32ProgressView.h"

namespace pixadj {
namespace {

TEST(NativeWindow, AWindowThatCannotBeMadeIsNamedAndRunsNothing)
{
    AdjustmentState state;
    RunRecord record;
    ProgressDialog dialog(std::make_unique<Win32ProgressView>(), state, record, "1.BLACK POINT ", 1);
    testing::internal::CaptureStderr();
    dialog.runModal();
    const std::string diagnostic = testing::internal::GetCapturedStderr();

    EXPECT_EQ(dialog.result, RESULT_NOT_RUN);
    EXPECT_FALSE(record.ran);
    // The system's error (a resource not found) with its text.
    const std::string expected = "the progress window could not be created: error ";
    const std::string& message = record.resultMessage;
    ASSERT_EQ(message.substr(0, expected.size()), expected) << message;
    const std::size_t code = expected.size();
    const std::size_t text = message.find(": ", code);
    ASSERT_NE(text, std::string::npos) << message;
    EXPECT_GT(text, code) << message;
    EXPECT_EQ(message.find_first_not_of("0123456789", code), text) << message;
    EXPECT_GT(message.size(), text + 2) << "the system's text is missing: " << message;
    EXPECT_EQ(diagnostic, "pixadj: " + record.resultMessage + "\n");
    // No handler ran: no link object was made, no text shown.
    EXPECT_FALSE(state.cameraLink);
    EXPECT_TRUE(dialog.logText.empty());
    EXPECT_TRUE(dialog.processLine.empty());
}

} // namespace
} // namespace pixadj
