// What the Windows station's records stand on: SQLite as the build links it
// (its WAL files at UTF-16 paths, no extension loading), the paths on other
// computers that a station journal must not be kept on, who owns a file,
// libpq's and pixadj's answers to a plant link that this build cannot make,
// what libpq needs of the system, and a journal at a non-ASCII path named on
// pixadj.exe's command line.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <windows.h>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "journal/postgres/PlantConnection.h"
#include "platform/Environment.h"
#include "platform/FileOwnership.h"
#include "platform/NetworkShare.h"
#include "platform/PlantLinkSystem.h"
#include "platform/windows/Utf16.h"
#include "support/CommandCapture.h"
#include "support/TemporaryDirectory.h"

namespace pixadj {
namespace {

// The names in a directory, as the system lists them (UTF-16).
std::set<std::wstring> namesIn(const std::wstring& directory)
{
    std::set<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((directory + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.insert(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

std::string queryText(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    std::string text;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    return text;
}

// Folder and file names beyond ASCII: kana and kanji, Latin letters with
// accents, a character outside the BMP (a surrogate pair in UTF-16).
const char* const NAMES[] = {"ステーション記録", "journal-é-ü", "station \xF0\x9F\x93\xB7"};

TEST(WindowsSqlite, WalJournalAtANonAsciiPathKeepsItsNameAtTheSystem)
{
    test::TemporaryDirectory temporary("pixadj-sqlite-");
    for (const char* name : NAMES) {
        SCOPED_TRACE(name);
        const std::wstring folder = toUtf16(temporary.path()) + L"\\" + toUtf16(name);
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        const std::string path = toUtf8(folder) + "\\" + name + ".sqlite";
        const std::wstring file = toUtf16(std::string(name) + ".sqlite");

        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
        EXPECT_EQ(queryText(db, "PRAGMA journal_mode = WAL"), "wal");
        // FULL in WAL mode, as the build's default.
        EXPECT_EQ(queryText(db, "PRAGMA synchronous"), "2");
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE runs (serial TEXT); INSERT INTO runs VALUES ('SIM00001')", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(db);
        EXPECT_EQ(namesIn(folder), (std::set<std::wstring>{file, file + L"-shm", file + L"-wal"}));
        sqlite3_close(db);
        // The last connection's close folds the log into the file.
        EXPECT_EQ(namesIn(folder), std::set<std::wstring>{file});

        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        EXPECT_EQ(queryText(db, "SELECT serial FROM runs"), "SIM00001");
        EXPECT_EQ(queryText(db, "PRAGMA journal_mode"), "wal");
        sqlite3_close(db);
    }
}

TEST(WindowsSqlite, NoStatementCanLoadALibrary)
{
    EXPECT_EQ(sqlite3_threadsafe(), 1);
    EXPECT_TRUE(sqlite3_compileoption_used("OMIT_LOAD_EXTENSION"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_NE(sqlite3_prepare_v2(db, "SELECT load_extension('C:\\evil.dll')", -1, &statement, nullptr), SQLITE_OK);
    EXPECT_NE(std::string(sqlite3_errmsg(db)).find("no such function: load_extension"), std::string::npos)
        << sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

struct SharePath {
    const char* path;
    bool onShare;
};

// The tests' Wine prefix (scripts/wine-prefix.sh) maps drive N: and the
// share \\pixadj-server\share to a folder of its own, N: as a network drive.
TEST(WindowsNetworkShare, UncNamesAndNetworkDrivesAreOnAShare)
{
    ASSERT_EQ(GetDriveTypeW(L"N:\\"), static_cast<UINT>(DRIVE_REMOTE)) << "no network drive N: in this prefix";
    const SharePath cases[] = {
        {"N:\\journal.sqlite", true},
        {"n:/records/journal.sqlite", true},
        {"\\\\pixadj-server\\share\\journal.sqlite", true},
        {"//pixadj-server/share/journal.sqlite", true},
        {"\\\\?\\UNC\\pixadj-server\\share\\journal.sqlite", true},
        {"\\\\?\\N:\\journal.sqlite", true},
        // The namespaces' names of a share, "UNC" of any case.
        {"\\\\?\\unc\\pixadj-server\\share\\journal.sqlite", true},
        {"//?/unc/pixadj-server/share/journal.sqlite", true},
        {"\\\\.\\UNC\\pixadj-server\\share\\journal.sqlite", true},
        {"\\\\.\\N:\\journal.sqlite", true},
        {"C:\\journal.sqlite", false},
        {"Z:/tmp/journal.sqlite", false},
        {"\\\\?\\C:\\journal.sqlite", false},
        {"\\\\.\\pipe\\journal", false},
        {"journal.sqlite", false},
        {"..\\journal.sqlite", false},
    };
    for (const SharePath& c : cases)
        EXPECT_EQ(onNetworkShare(c.path), c.onShare) << c.path;
}

TEST(WindowsNetworkShare, ARelativePathIsWhereTheCurrentDirectoryIs)
{
    wchar_t previous[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, previous), 0u);
    for (const wchar_t* directory : {L"N:\\", L"\\\\pixadj-server\\share\\"}) {
        ASSERT_TRUE(SetCurrentDirectoryW(directory));
        EXPECT_TRUE(onNetworkShare("journal.sqlite")) << toUtf8(directory);
        EXPECT_FALSE(onNetworkShare("C:\\journal.sqlite")) << toUtf8(directory);
    }
    ASSERT_TRUE(SetCurrentDirectoryW(previous));
}

// A TCP port of the loopback address on which nothing listens.
unsigned short closedPort()
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    const SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    closesocket(probe);
    WSACleanup();
    return ntohs(address.sin_port);
}

struct PlantLink {
    const char* options;
    const char* reason; // what libpq answers
};

// The build has no TLS (the line's XP PCs have no system TLS that libpq
// could use): a link that asks for it is refused with that reason, never
// made without it; one that does not insist tries the plain link.
TEST(WindowsLibpq, ALinkThisBuildCannotMakeIsRefusedWithItsReason)
{
    const std::string server = "host=127.0.0.1 port=" + std::to_string(closedPort()) + " dbname=plant user=station ";
    const PlantLink cases[] = {
        {"sslmode=require", "sslmode value \"require\" invalid when SSL support is not compiled in"},
        {"sslmode=verify-full", "sslmode value \"verify-full\" invalid when SSL support is not compiled in"},
        {"gssencmode=require", "gssencmode value \"require\" invalid when GSSAPI support is not compiled in"},
        {"sslmode=disable", "Is the server running on that host and accepting TCP/IP connections?"},
        {"sslmode=prefer", "Is the server running on that host and accepting TCP/IP connections?"},
    };
    for (const PlantLink& c : cases) {
        PGconn* connection = PQconnectdb((server + c.options).c_str());
        ASSERT_NE(connection, nullptr);
        EXPECT_EQ(PQstatus(connection), CONNECTION_BAD);
        EXPECT_NE(std::string(PQerrorMessage(connection)).find(c.reason), std::string::npos)
            << c.options << ": " << PQerrorMessage(connection);
        PQfinish(connection);
    }
}

struct Sslmode {
    const char* options;    // in the connection string
    const char* variable;   // PGSSLMODE
    const char* refusedFor; // the sslmode the refusal names, or null when the string is taken
};

// pixadj refuses what libpq would refuse for want of TLS before libpq is
// asked, with what to do; a PGSSLMODE that asks for TLS counts as the string
// does, and one that the string overrides does not.
TEST(WindowsPlantLink, ASslmodeThatNeedsTlsIsRefusedWithTheReason)
{
    EXPECT_EQ(PQsslAttribute(nullptr, "library"), nullptr) << "this build has TLS";
    const Sslmode cases[] = {
        {"sslmode=require", "", "require"},
        {"sslmode=verify-ca", "", "verify-ca"},
        {"sslmode=verify-full", "", "verify-full"},
        {"", "require", "require"},
        {"", "verify-full", "verify-full"},
        {"sslmode=disable", "require", nullptr},
        {"sslmode=disable", "", nullptr},
        {"sslmode=allow", "", nullptr},
        {"sslmode=prefer", "", nullptr},
        {"", "", nullptr},
    };
    for (const Sslmode& c : cases) {
        SCOPED_TRACE(std::string(c.options) + " PGSSLMODE=" + c.variable);
        Environment::set("PGSSLMODE", c.variable);
        std::string refusal;
        const bool taken =
            PlantConnection::from(std::string("host=plant.example dbname=plant user=sync ") + c.options, refusal)
                .has_value();
        EXPECT_EQ(taken, c.refusedFor == nullptr) << refusal;
        if (c.refusedFor) {
            EXPECT_EQ(refusal, "sslmode=" + std::string(c.refusedFor) +
                                   " asks for TLS, which this build has not: its link to the plant is unencrypted and "
                                   "goes only over a network that the plant trusts (sslmode=disable)");
        }
    }
    Environment::unset("PGSSLMODE");
}

TEST(WindowsPlantLink, EveryCommandThatReachesThePlantRefusesIt)
{
    const std::string tls = "host=plant.example dbname=plant user=sync sslmode=verify-full";
    const std::vector<std::string> commands[] = {
        {"plant-sync", "--journal", "station.sqlite", "--plant-journal", tls},
        {"plant-init", tls},
        {"history", "--plant", tls},
        {"run", "--plant-journal", tls},
    };
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command.front());
        const test::CommandOutput output = test::runCommand(command);
        EXPECT_EQ(output.exitStatus, 2);
        EXPECT_EQ(std::count(output.err.begin(), output.err.end(), '\n'), 1) << output.err;
        EXPECT_NE(output.err.find("sslmode=verify-full asks for TLS, which this build has not"), std::string::npos)
            << output.err;
    }
}

// What libpq looks up at run time is there (Windows XP's ntdll has it too);
// a call that a system lacks is named.
TEST(WindowsPlantLink, TheCallsLibpqNeedsAreLookedUpWithoutLoadingAnything)
{
    EXPECT_TRUE(PlantLinkSystem::lacking(PlantLinkSystem::needed()).empty());
    const std::vector<PlantLinkSystem::Call> lacking =
        PlantLinkSystem::lacking({{"ntdll.dll", "RtlGetLastNtStatus"},
                                  {"ntdll.dll", "RtlNoSuchCallOfAnyWindows"},
                                  {"pixadj-no-such-library.dll", "RtlGetLastNtStatus"}});
    ASSERT_EQ(lacking.size(), 2u);
    EXPECT_EQ(lacking[0].name, "RtlNoSuchCallOfAnyWindows");
    EXPECT_EQ(lacking[1].library, "pixadj-no-such-library.dll");
    EXPECT_EQ(GetModuleHandleW(L"pixadj-no-such-library.dll"), nullptr);
    // This program runs as Windows 7 in the tests' prefix.
    EXPECT_EQ(PlantLinkSystem::unsupported(), std::nullopt);
}

TEST(WindowsFileOwnership, AFileThisProcessMadeIsItsOwn)
{
    test::TemporaryDirectory temporary("pixadj-owner-");
    const std::string made = temporary.path() + "\\made.sqlite";
    std::ofstream(std::filesystem::u8path(made)) << "x";
    EXPECT_TRUE(FileOwnership::sameOwnerAs(made));
    EXPECT_FALSE(FileOwnership::sameOwnerAs(temporary.path() + "\\missing.sqlite"));
}

std::string backslashed(std::string path)
{
    for (char& c : path)
        c = c == '/' ? '\\' : c;
    return path;
}

// A journal at a path of kana and kanji, named on the command line of an
// English Windows (whose code page has no such characters): the run is
// journalled under that name and history reads it back.
TEST(WindowsJournal, AtANonAsciiPathNamedOnTheCommandLine)
{
    test::TemporaryDirectory temporary("pixadj-journal-");
    const std::string folder = temporary.path() + "\\" + NAMES[0];
    ASSERT_TRUE(CreateDirectoryW(toUtf16(folder).c_str(), nullptr));
    const std::string journal = folder + "\\記録 é.sqlite";
    const std::string station = temporary.path();
    for (const char* name : {"STD.DAT", "station.toml"})
        ASSERT_TRUE(CopyFileW(toUtf16(backslashed(PIXADJ_SOURCE_DIR "/examples/") + name).c_str(),
                              toUtf16(station + "\\" + name).c_str(), FALSE));
    const std::string pixadj = backslashed(PIXADJ_BUILD_DIR "/pixadj.exe");
    const test::ChildProcess::Outcome run = test::ChildProcess::run(
        pixadj, {"run", "--settings", "station.toml", "--mode", "0", "--driver", "sim", "--journal", journal}, station,
        {"PIXADJ_UI=recording", "PIXADJ_SIM_STATE=" + station + "\\camera.state"});
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_EQ(run.output.find("not journalled"), std::string::npos) << run.output;
    EXPECT_EQ(namesIn(toUtf16(folder)).count(L"記録 é.sqlite"), 1u);
    const test::ChildProcess::Outcome history =
        test::ChildProcess::run(pixadj, {"history", "--journal", journal, "--json"}, station, {});
    ASSERT_EQ(history.exitCode, 0u) << history.output;
    EXPECT_EQ(nlohmann::json::parse(history.output).size(), 1u);
}

} // namespace
} // namespace pixadj
