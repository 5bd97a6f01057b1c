// The simulated camera's state across sessions: one session at a time
// holds a camera, the next one opens on the flash as it is then, and what
// killed writers left beside the state file goes at the next write.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SimDriverStateTest.h"

namespace pixadj::test {
namespace {

// Both driver files of one process are two drivers: the second cannot open
// the camera the first holds, until the first's session ends.
TEST_F(SimDriverState, ASecondSessionCannotOpenTheCameraUntilTheFirstCloses)
{
    LoadedDriver first(libraryPath("OvxPTP"));
    LoadedDriver second(libraryPath("OvxPTPDi"));
    first.start();
    ASSERT_EQ(second.open(), OVX_OK) << "the driver opens; the camera is what is taken";
    testing::internal::CaptureStderr();
    EXPECT_EQ(second.openDevice(), OVX_ERROR_IO);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("ovxsim: the camera of " + dir.file("state.bin") + " is in a session of another process"),
              std::string::npos)
        << said;
    ASSERT_EQ(first.closeDevice(), OVX_OK);
    EXPECT_EQ(second.openDevice(), OVX_OK);
    EXPECT_EQ(first.openDevice(), OVX_ERROR_IO);
    ASSERT_EQ(second.close(), OVX_OK) << "command 7 ends the session too";
    EXPECT_EQ(first.openDevice(), OVX_OK);
}

// The camera a session opens has the flash as it is then, whatever another
// session flashed since this driver was opened.
TEST_F(SimDriverState, ASessionOpensOnTheFlashAsItIsThen)
{
    LoadedDriver first(libraryPath("OvxPTP"));
    LoadedDriver second(libraryPath("OvxPTPDi"));
    ASSERT_EQ(second.open(), OVX_OK);
    first.start();
    flashOwnTable(first);
    ASSERT_EQ(first.closeDevice(), OVX_OK);
    ASSERT_EQ(second.openDevice(), OVX_OK);
    std::vector<uint8_t> mark(1);
    ASSERT_EQ(second.read(VENDOR_OP_READ_DEFECT_TABLE, 60, mark), PTP_RC_OK);
    EXPECT_EQ(mark[0], 0x5A);
}

// What a writer killed before its rename left (state.bin.tmp.<its pid>) is
// removed at the next write; other files stay.
TEST_F(SimDriverState, TemporaryFilesOfKilledWritersGoAtTheNextWrite)
{
    const char* const leftovers[] = {"state.bin.tmp.1", "state.bin.tmp.4194303"};
    const char* const others[] = {"state.bin.tmp.", "state.bin.tmp.12x", "other.bin.tmp.7", "state.bin.old"};
    for (const char* name : leftovers)
        dir.write(name, "half a state file");
    for (const char* name : others)
        dir.write(name, "not ours");

    LoadedDriver driver;
    driver.start();
    for (const char* name : leftovers)
        EXPECT_TRUE(std::filesystem::exists(dir.file(name))) << "nothing goes before a write: " << name;
    ASSERT_EQ(driver.simple(VENDOR_OP_FLASH_RAM_CONFIG), PTP_RC_OK);
    for (const char* name : leftovers)
        EXPECT_FALSE(std::filesystem::exists(dir.file(name))) << name;
    for (const char* name : others)
        EXPECT_TRUE(std::filesystem::exists(dir.file(name))) << name;
}

} // namespace
} // namespace pixadj::test
