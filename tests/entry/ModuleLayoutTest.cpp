// The module as a host finds it in an installation or a build tree: which
// driver library it binds when the host names none, and what of a toolkit a
// console run brings into the host's process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Environment.h"
#include "platform/ResultCode.h"
#include "support/CapturedStdout.h"
#include "support/CaseName.h"
#include "support/EnvironmentValue.h"
#include "support/LoadedModule.h"
#include "support/ProcessMaps.h"
#include "support/WithCase.h"
#include "support/WorkDir.h"
#include "tool/StationSettings.h"

namespace pixadj {
namespace {

namespace fs = std::filesystem;

// Mode 2 with neither compensation bit: the camera is opened and closed,
// which is enough to see which driver was bound.
constexpr int32_t OPEN_AND_CLOSE = 2;

class ModuleLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Environment::set("PIXADJ_UI", "recording");
        Environment::set("PIXADJ_UI_RECORD", dir.file("recording.txt"));
        Environment::set("PIXADJ_SIM_TRACE", dir.file("trace.txt"));
        Environment::set("PIXADJ_SIM_STATE", dir.file("camera.state"));
        Environment::unset("PIXADJ_DRIVER_DIR");
        Environment::unset("PIXADJ_SIM_SCENARIO");
        Environment::unset("PIXADJ_OS_VERSION");
    }
    void TearDown() override
    {
        for (const char* name : {"PIXADJ_UI_RECORD", "PIXADJ_SIM_TRACE", "PIXADJ_SIM_STATE", "PIXADJ_DRIVER_DIR"})
            Environment::unset(name);
    }

    bool driverWasBound() const { return std::ifstream(dir.file("trace.txt")).good(); }

    test::WorkDir dir;
    AdjustmentParams params = tool::StationSettings::defaults();
};

struct LayoutCase {
    const char* name;
    // Where the driver pair goes, from the module's directory; the
    // simulated driver stands in for the real camera's, and its trace tells
    // whether it was bound.
    const char* driverFolder;
    // Another folder made beside the module ("" none).
    const char* alsoMade;
    bool bound;
};

const LayoutCase LAYOUT_CASES[] = {
    {"installed the real camera's pair", "pixadj/drivers/usb", "", true},
    {"installed never the simulated pair", "pixadj/drivers/sim", "", false},
    {"in a build tree the real camera's pair", "drivers/usb", "", true},
    {"in a build tree never the simulated pair", "drivers/sim", "", false},
    {"installed a drivers folder beside the module is not used", "drivers/usb", "pixadj/plugins", false},
    {"not from the module's own directory", ".", "", false},
};

using ModuleLayout = test::WithCase<ModuleLayoutTest, LayoutCase>;

// With no PIXADJ_DRIVER_DIR, a copy of the module in a folder of its own
// binds the driver pair that its layout gives: installed, the module's
// folders are in pixadj/ beside it; in a build tree, beside it.
TEST_P(ModuleLayout, TheDefaultDriverComesFromTheModulesOwnLayout)
{
    const LayoutCase& c = GetParam();
    const fs::path lib = dir.file("lib");
    const fs::path drivers = lib / c.driverFolder;
    fs::create_directories(drivers);
    if (*c.alsoMade)
        fs::create_directories(lib / c.alsoMade);
    fs::copy_file(PIXADJ_MODULE_PATH, lib / "libpixadj.so.1");
    for (const char* file : {"libOvxPTP.so", "libOvxPTPDi.so"})
        fs::copy_file(fs::path(PIXADJ_SIM_DRIVER_DIR) / file, drivers / file);

    test::LoadedModule module((lib / "libpixadj.so.1").string());
    EXPECT_EQ(module.startAdj(params, OPEN_AND_CLOSE, 1), c.bound ? RESULT_OK : RESULT_DLL_LOAD_ERROR);
    EXPECT_EQ(driverWasBound(), c.bound);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ModuleLayout, ::testing::ValuesIn(LAYOUT_CASES), test::CaseName());

// A run in the terminal view, chosen or taken by auto for want of a display,
// leaves the Qt view plugin and every Qt library out of the host's process
// (this program links no Qt).
TEST_F(ModuleLayoutTest, AConsoleRunLoadsNoToolkit)
{
    Environment::set("PIXADJ_DRIVER_DIR", PIXADJ_SIM_DRIVER_DIR);
    test::EnvironmentValue display("DISPLAY", nullptr);
    test::EnvironmentValue wayland("WAYLAND_DISPLAY", nullptr);
    test::EnvironmentValue platform("QT_QPA_PLATFORM", nullptr);
    for (const char* ui : {"console", "auto"}) {
        SCOPED_TRACE(ui);
        Environment::set("PIXADJ_UI", ui);
        test::LoadedModule module;
        // Not a terminal: END is pressed at once.
        test::CapturedStdout captured;
        ResultCode result = module.startAdj(params, OPEN_AND_CLOSE, 1);
        std::string shown = captured.bytes();
        EXPECT_EQ(result, RESULT_OK);
        EXPECT_NE(shown.find("[END]"), std::string::npos) << shown;
        EXPECT_FALSE(test::hasMapped("libpixadj-qt.so"));
        EXPECT_FALSE(test::hasMapped("libQt6"));
    }
}

} // namespace
} // namespace pixadj
