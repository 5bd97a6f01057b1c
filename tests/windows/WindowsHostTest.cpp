// The module as the line's Windows host uses it, under Wine: pixadj.exe (a
// host loading pixadj.dll) and the test program itself as a host, with the
// simulated camera's driver DLLs.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <windows.h>

#include "ChildProcess.h"
#include "ovx/driver.h"
#include "pixadj/StartAdj.h"
#include "platform/Environment.h"
#include "platform/ResultCode.h"
#include "platform/windows/Utf16.h"

namespace pixadj {
namespace {

using test::ChildProcess;

std::string backslashed(std::string path)
{
    for (char& c : path)
        c = c == '/' ? '\\' : c;
    return path;
}

const std::string BUILD_DIR = backslashed(PIXADJ_WINDOWS_BUILD_DIR);
const std::string SOURCE_DIR = backslashed(PIXADJ_WINDOWS_SOURCE_DIR);
const std::string SIM_DRIVERS = BUILD_DIR + "\\drivers\\sim";

void copyFile(const std::string& from, const std::string& to)
{
    ASSERT_TRUE(CopyFileW(toUtf16(from).c_str(), toUtf16(to).c_str(), FALSE)) << from << " -> " << to;
}

// A fresh folder under the system's temporary folder, removed with its files.
class Folder {
public:
    Folder()
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        static int made = 0;
        path_ = toUtf8(temp) + "pixadj-host-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made);
        CreateDirectoryW(toUtf16(path_).c_str(), nullptr);
    }
    ~Folder()
    {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(toUtf16(path_ + "\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do
                DeleteFileW(toUtf16(path_ + "\\" + toUtf8(found.cFileName)).c_str());
            while (FindNextFileW(search, &found));
            FindClose(search);
        }
        RemoveDirectoryW(toUtf16(path_).c_str());
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "\\" + name; }

private:
    std::string path_;
};

// A working directory as the station's: the settings and STD.DAT.
void prepareStation(const Folder& station)
{
    copyFile(SOURCE_DIR + "\\examples\\STD.DAT", station.file("STD.DAT"));
    copyFile(SOURCE_DIR + "\\examples\\station.toml", station.file("station.toml"));
}

// Which driver DLL the module binds follows the system's version record:
// OvxPTP.dll on Windows XP (5.1), OvxPTPDi.dll on Windows 7. The prefix runs
// pixadj-xp.exe as XP. A folder with only the other DLL gives 100.
struct ChoiceCase {
    const char* name;
    const char* host;
    std::vector<std::string> drivers;
    uint32_t exitCode;
    const char* resultLine;
};

void PrintTo(const ChoiceCase& c, std::ostream* out)
{
    *out << c.name;
}

class LibraryChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(LibraryChoice, FollowsTheVersionRecord)
{
    const ChoiceCase& c = GetParam();
    Folder station;
    Folder drivers;
    prepareStation(station);
    for (const std::string& dll : c.drivers)
        copyFile(SIM_DRIVERS + "\\" + dll, drivers.file(dll));
    const ChildProcess::Outcome outcome =
        ChildProcess::run(BUILD_DIR + "\\" + c.host, {"run", "--mode", "2", "--driver", drivers.path()}, station.path(),
                          {"PIXADJ_UI=recording", "PIXADJ_TIME_SCALE=0"});
    EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.output;
    EXPECT_NE(outcome.output.find(c.resultLine), std::string::npos) << outcome.output;
}

const ChoiceCase choiceCases[] = {
    {"xp_binds_OvxPTP", "pixadj-xp.exe", {"OvxPTP.dll"}, 0, "Result: 1 No Error"},
    {"xp_ignores_OvxPTPDi", "pixadj-xp.exe", {"OvxPTPDi.dll"}, 1, "Result: 100 USB Comm. DLL Load Error"},
    {"win7_binds_OvxPTPDi", "pixadj.exe", {"OvxPTPDi.dll"}, 0, "Result: 1 No Error"},
    {"win7_ignores_OvxPTP", "pixadj.exe", {"OvxPTP.dll"}, 1, "Result: 100 USB Comm. DLL Load Error"},
    {"no_driver", "pixadj.exe", {}, 1, "Result: 100 USB Comm. DLL Load Error"},
};

INSTANTIATE_TEST_SUITE_P(Hosts, LibraryChoice, ::testing::ValuesIn(choiceCases),
                         [](const ::testing::TestParamInfo<ChoiceCase>& param) { return param.param.name; });

// Compensation 1 then 2 on one simulated camera, whose memory persists in
// its state file from the first process to the second.
TEST(WindowsHost, BothCompensationsOnAPersistedCamera)
{
    Folder station;
    prepareStation(station);
    const std::vector<std::string> settings = {"PIXADJ_UI=recording", "PIXADJ_TIME_SCALE=0",
                                               "PIXADJ_SIM_SCENARIO=" + SOURCE_DIR +
                                                   "\\examples\\scenarios\\defects.toml",
                                               "PIXADJ_SIM_STATE=" + station.file("camera.state")};
    for (const char* mode : {"0", "1"}) {
        SCOPED_TRACE(mode);
        const ChildProcess::Outcome outcome = ChildProcess::run(
            BUILD_DIR + "\\pixadj.exe", {"run", "--settings", "station.toml", "--mode", mode, "--driver", "sim"},
            station.path(), settings);
        EXPECT_EQ(outcome.exitCode, 0u) << outcome.output;
        EXPECT_NE(outcome.output.find("Result: 1 No Error"), std::string::npos) << outcome.output;
    }
    const ChildProcess::Outcome table =
        ChildProcess::run(BUILD_DIR + "\\pixadj.exe", {"sim", "show"}, station.path(), settings);
    EXPECT_EQ(table.exitCode, 0u) << table.output;
}

std::string fileBytes(const std::string& path)
{
    std::string bytes;
    HANDLE file =
        CreateFileW(toUtf16(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

// Two processes on one simulated camera: while this one holds a session of
// it through the driver DLL, pixadj.exe on the same state file ends with 103
// and leaves the state alone; once the session ends, it adjusts the camera.
TEST(WindowsHost, TwoProcessesNeverShareACamera)
{
    Folder station;
    prepareStation(station);
    const std::string state = station.file("camera.state");
    const std::vector<std::string> settings = {"PIXADJ_UI=recording", "PIXADJ_TIME_SCALE=0",
                                               "PIXADJ_SIM_SCENARIO=", "PIXADJ_SIM_STATE=" + state};
    Environment::set("PIXADJ_SIM_SCENARIO", "");
    Environment::set("PIXADJ_SIM_STATE", state);
    HMODULE driver = LoadLibraryW(toUtf16(SIM_DRIVERS + "\\OvxPTPDi.dll").c_str());
    ASSERT_NE(driver, nullptr);
    auto entry =
        reinterpret_cast<OvDriverEntryFunction>(reinterpret_cast<void*>(GetProcAddress(driver, "OvDriverEntry")));
    ASSERT_NE(entry, nullptr);
    OvxOpenDriverBlock open{};
    std::memcpy(open.tag, OVX_DRIVER_TAG, sizeof open.tag);
    ASSERT_EQ(entry(CMD_OPEN_DRIVER, &open, 0), OVX_OK);
    OvxOpenDeviceBlock device{};
    device.deviceId = 1;
    ASSERT_EQ(entry(CMD_OPEN_DEVICE, &device, open.driverRef), OVX_OK);

    const std::vector<std::string> run = {"run", "--settings", "station.toml", "--mode", "0", "--driver", "sim"};
    const ChildProcess::Outcome refused = ChildProcess::run(BUILD_DIR + "\\pixadj.exe", run, station.path(), settings);
    EXPECT_EQ(refused.exitCode, 1u) << refused.output;
    EXPECT_NE(refused.output.find("is in a session of another process"), std::string::npos) << refused.output;
    EXPECT_NE(refused.output.find("Result: 103 USB Comm. OpenSession command Error"), std::string::npos)
        << refused.output;
    EXPECT_EQ(fileBytes(state), "") << "nothing was flashed";

    OvxCloseDeviceBlock close{};
    close.sessionHandle = device.sessionHandle;
    EXPECT_EQ(entry(CMD_CLOSE_DEVICE, &close, open.driverRef), OVX_OK);
    const ChildProcess::Outcome adjusted = ChildProcess::run(BUILD_DIR + "\\pixadj.exe", run, station.path(), settings);
    EXPECT_EQ(adjusted.exitCode, 0u) << adjusted.output;
    EXPECT_NE(fileBytes(state), "");

    OvxCloseDriverBlock closeDriver{};
    EXPECT_EQ(entry(CMD_CLOSE_DRIVER, &closeDriver, open.driverRef), OVX_OK);
    FreeLibrary(driver);
    Environment::set("PIXADJ_SIM_STATE", "");
}

// A malformed setting stops pixadj.exe before it loads the module, read as
// UTF-8 from the system's own environment.
TEST(WindowsHost, AMalformedSettingIsRefusedBeforeTheModuleLoads)
{
    Folder station;
    prepareStation(station);
    const ChildProcess::Outcome outcome =
        ChildProcess::run(BUILD_DIR + "\\pixadj.exe", {"run", "--driver", "sim"}, station.path(),
                          {"PIXADJ_UI=recording", "PIXADJ_TIME_SCALE=\xE9\x80\x9F\xE3\x81\x8F"});
    EXPECT_EQ(outcome.exitCode, 2u) << outcome.output;
    EXPECT_NE(outcome.output.find("pixadj run: PIXADJ_TIME_SCALE=\"\xE9\x80\x9F\xE3\x81\x8F\" is not accepted: it "
                                  "takes a decimal number from 0 to 100"),
              std::string::npos)
        << outcome.output;
}

// The test program as the line's host: pixadj.dll loaded from a folder of
// its own, the drivers looked for beside it and nowhere else.
class InProcessHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        prepareStation(station_);
        copyFile(BUILD_DIR + "\\pixadj.dll", moduleFolder_.file("pixadj.dll"));
        // The current directory holds both drivers: they must not be loaded.
        copyFile(SIM_DRIVERS + "\\OvxPTP.dll", station_.file("OvxPTP.dll"));
        copyFile(SIM_DRIVERS + "\\OvxPTPDi.dll", station_.file("OvxPTPDi.dll"));
        ASSERT_TRUE(SetCurrentDirectoryW(toUtf16(station_.path()).c_str()));
        Environment::set("PIXADJ_DRIVER_DIR", "");
        Environment::set("PIXADJ_UI", "recording");
        Environment::set("PIXADJ_TIME_SCALE", "0");
    }
    void TearDown() override { SetCurrentDirectoryW(toUtf16(SOURCE_DIR).c_str()); }

    ResultCode callStartAdj(const AdjustmentParams* params, int32_t mode)
    {
        HMODULE module = LoadLibraryW(toUtf16(moduleFolder_.file("pixadj.dll")).c_str());
        EXPECT_NE(module, nullptr);
        if (!module)
            return -1;
        auto startAdj = reinterpret_cast<StartAdjFunction>(reinterpret_cast<void*>(GetProcAddress(module, "StartAdj")));
        const ResultCode result = startAdj(params, mode, 1, nullptr);
        FreeLibrary(module);
        return result;
    }

    Folder station_;
    Folder moduleFolder_;
};

TEST_F(InProcessHost, DriversInTheWorkingDirectoryAreNotLoaded)
{
    AdjustmentParams params{};
    EXPECT_EQ(callStartAdj(&params, 2), RESULT_DLL_LOAD_ERROR);

    copyFile(SIM_DRIVERS + "\\OvxPTPDi.dll", moduleFolder_.file("OvxPTPDi.dll"));
    EXPECT_EQ(callStartAdj(&params, 2), RESULT_OK);
}

// What a host may pass wrongly ends as on Linux: a null record runs nothing,
// a mode other than 0 and 1 leaves the choice to the record.
TEST_F(InProcessHost, NullRecordAndOtherModes)
{
    copyFile(SIM_DRIVERS + "\\OvxPTPDi.dll", moduleFolder_.file("OvxPTPDi.dll"));
    EXPECT_EQ(callStartAdj(nullptr, 0), RESULT_NOT_RUN);
    AdjustmentParams params{};
    params.stepMask = 0x0007;
    EXPECT_EQ(callStartAdj(&params, -1), RESULT_OK);
    EXPECT_EQ(callStartAdj(&params, 1000), RESULT_OK);
}

} // namespace
} // namespace pixadj
