// What the Windows station's records stand on: SQLite as the build links it
// (its WAL files at UTF-16 paths, no extension loading), the paths on other
// computers that a station journal must not be kept on, and libpq's answers
// to a plant link that this build cannot make.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <windows.h>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <set>
#include <string>

#include "platform/NetworkShare.h"
#include "platform/windows/Utf16.h"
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

} // namespace
} // namespace pixadj
