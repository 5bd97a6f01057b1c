// A host that runs a Qt of another major version than the Qt view's: the
// view factory refuses the Qt view before it loads anything, says why, and
// the console serves. This program stands for such a host: it links no Qt
// and exports the qVersion() by which a Qt tells its version.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/LibraryLoader.h"
#include "platform/linux/ModuleFolders.h"
#include "support/EnvironmentValue.h"
#include "support/ProcessMaps.h"
#include "ui/ConsoleProgressView.h"
#include "ui/ProgressView.h"
#include "ui/ViewFactory.h"

extern "C" __attribute__((visibility("default"))) const char* qVersion()
{
    return "5.15.8";
}

namespace pixadj::test {
namespace {

TEST(ForeignQtHost, TheQtViewIsRefusedBeforeAnythingIsLoaded)
{
    // The plugin is there to be loaded, and Qt would find a display.
    const std::string plugin = ModuleFolders::plugins() + "/" + LibraryLoader::fileName("pixadj-qt");
    ASSERT_TRUE(std::filesystem::exists(plugin)) << plugin;
    EnvironmentValue platform("QT_QPA_PLATFORM", "offscreen");
    for (const char* ui : {"qt", "auto"}) {
        SCOPED_TRACE(ui);
        EnvironmentValue choice("PIXADJ_UI", ui);
        testing::internal::CaptureStderr();
        std::unique_ptr<ProgressView> view = ViewFactory::create();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "pixadj: the host runs Qt 5.15.8, the Qt view needs Qt 6; using the console\n");
        EXPECT_NE(dynamic_cast<ConsoleProgressView*>(view.get()), nullptr);
    }
    EXPECT_FALSE(hasMapped("libpixadj-qt.so"));
    EXPECT_FALSE(hasMapped("libQt6"));
}

} // namespace
} // namespace pixadj::test
