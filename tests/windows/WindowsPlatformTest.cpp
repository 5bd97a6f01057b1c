// The Windows platform layer: library loading by absolute path only, the
// system's version record, UTF-8 settings at the UTF-16 system.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <windows.h>

#include "platform/Environment.h"
#include "platform/LibraryLoader.h"
#include "platform/NativeLibrary.h"
#include "platform/OsVersion.h"

namespace pixadj {
namespace {

struct PathCase {
    const char* path;
    bool absolute;
};

TEST(WindowsNativeLibrary, OnlyDrivePathsAndUncPathsAreAbsolute)
{
    const PathCase cases[] = {
        {"C:\\drivers", true},
        {"z:/work/drivers", true},
        {"\\\\station\\share\\drivers", true},
        {"C:", false},
        {"C:drivers", false},
        {"\\drivers", false},
        {"/work/drivers", false},
        {"drivers", false},
        {"", false},
        {"1:\\drivers", false},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(NativeLibrary::isAbsolute(c.path), c.absolute) << c.path;
}

TEST(WindowsNativeLibrary, NamesWithADirectoryPartAreRefused)
{
    EXPECT_TRUE(NativeLibrary::isPlainName("OvxPTP.dll"));
    for (const char* name : {"", "..\\OvxPTP.dll", "sub/OvxPTP.dll", "C:OvxPTP.dll", "\\OvxPTP.dll"})
        EXPECT_FALSE(NativeLibrary::isPlainName(name)) << name;
    EXPECT_EQ(LibraryLoader::fileName("OvxPTPDi"), "OvxPTPDi.dll");
    EXPECT_EQ(NativeLibrary::join("C:\\", "a.dll"), "C:\\a.dll");
    EXPECT_EQ(NativeLibrary::join("C:\\x", "a.dll"), "C:\\x\\a.dll");
}

// The test program's own directory: the code of the layer is linked into it.
TEST(WindowsNativeLibrary, ModuleAndProgramDirectoryAreTheExecutablesFolder)
{
    wchar_t path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
    std::wstring program(path);
    program.erase(program.find_last_of(L"\\/"));
    const std::string expected(program.begin(), program.end());
    EXPECT_EQ(NativeLibrary::programDirectory(), expected);
    EXPECT_EQ(NativeLibrary::moduleDirectory(), expected);
    EXPECT_EQ(NativeLibrary::resolvedDirectory(expected + "\\"), expected);
    EXPECT_EQ(NativeLibrary::resolvedDirectory(expected + "\\no-such-folder"), "");
}

// A setting with Japanese text survives the trip through UTF-16.
TEST(WindowsEnvironment, SettingsAreUtf8)
{
    const std::string value = "C:\\ライン\\ドライバ";
    Environment::set("PIXADJ_TEST_SETTING", value);
    EXPECT_EQ(Environment::value("PIXADJ_TEST_SETTING"), value);
    wchar_t wide[64];
    ASSERT_GT(GetEnvironmentVariableW(L"PIXADJ_TEST_SETTING", wide, 64), 0u);
    EXPECT_EQ(std::wstring(wide), L"C:\\\x30E9\x30A4\x30F3\\\x30C9\x30E9\x30A4\x30D0");
    Environment::set("PIXADJ_TEST_SETTING", "");
    EXPECT_EQ(Environment::value("PIXADJ_TEST_SETTING"), "");
}

// Removed from both copies: the C runtime's, which getenv reads, and the
// process's, which the system and GetEnvironmentVariableW read.
TEST(WindowsEnvironment, UnsetRemovesTheSettingFromBothCopies)
{
    Environment::set("PIXADJ_TEST_SETTING", "set");
    ASSERT_NE(std::getenv("PIXADJ_TEST_SETTING"), nullptr);
    Environment::unset("PIXADJ_TEST_SETTING");
    EXPECT_EQ(std::getenv("PIXADJ_TEST_SETTING"), nullptr);
    wchar_t wide[8];
    EXPECT_EQ(GetEnvironmentVariableW(L"PIXADJ_TEST_SETTING", wide, 8), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
}

// The record is the system's own answer (the Wine prefix's version under
// Wine): no setting replaces it on Windows.
TEST(WindowsOsVersion, IsTheSystemsOwnRecord)
{
    Environment::set("PIXADJ_OS_VERSION", "2.5.1");
    OsVersion version;
    ASSERT_TRUE(OsVersion::query(version));
    OSVERSIONINFOA record{};
    record.dwOSVersionInfoSize = sizeof record;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    ASSERT_TRUE(GetVersionExA(&record));
#pragma GCC diagnostic pop
    EXPECT_EQ(version.platformId, record.dwPlatformId);
    EXPECT_EQ(version.major, record.dwMajorVersion);
    EXPECT_EQ(version.minor, record.dwMinorVersion);
    Environment::set("PIXADJ_OS_VERSION", "");
}

// The simulated drivers' folder of the build tree, in backslashes.
std::string simDriverDirectory()
{
    std::string path = PIXADJ_SIM_DRIVER_DIR;
    for (char& c : path)
        c = c == '/' ? '\\' : c;
    return path;
}

TEST(WindowsLibraryLoader, LoadsByAbsolutePathOnly)
{
    const std::string drivers = simDriverDirectory();
    LibraryLoader::Handle loaded = LibraryLoader::openFrom(drivers, "OvxPTPDi.dll");
    ASSERT_NE(loaded, nullptr) << NativeLibrary::lastError();
    EXPECT_NE(LibraryLoader::symbol(loaded, "OvDriverEntry"), nullptr);
    EXPECT_EQ(LibraryLoader::symbol(loaded, "StartAdj"), nullptr);
    LibraryLoader::close(loaded);

    // The current directory holds the driver; a relative directory or a
    // name with a directory part is never looked up.
    ASSERT_TRUE(SetCurrentDirectoryW(std::wstring(drivers.begin(), drivers.end()).c_str()));
    EXPECT_EQ(LibraryLoader::openFrom(".", "OvxPTPDi.dll"), nullptr);
    EXPECT_EQ(LibraryLoader::openFrom("", "OvxPTPDi.dll"), nullptr);
    EXPECT_EQ(LibraryLoader::openFrom(drivers, ".\\OvxPTPDi.dll"), nullptr);
    EXPECT_EQ(LibraryLoader::openFrom(drivers, "missing.dll"), nullptr);
    EXPECT_NE(NativeLibrary::lastError(), "");
}

} // namespace
} // namespace pixadj
