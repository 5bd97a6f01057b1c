#include "journal/sqlite/SqliteDatabase.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>

#include <sqlite3.h>

#include "platform/FileOwnership.h"
#include "platform/NetworkShare.h"
#include "platform/WallClock.h"

namespace pixadj {

namespace {

bool exists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::u8path(path), error);
}

// An SQLite URI of a path: every byte but the unreserved ones and '/'
// percent-encoded.
std::string uriOf(const std::string& path)
{
    std::string uri = "file:";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += c;
        } else {
            static const char digits[] = "0123456789ABCDEF";
            uri += '%';
            uri += digits[byte >> 4];
            uri += digits[byte & 0x0F];
        }
    }
    return uri;
}

// A path as SQLite takes it for a file name whatever the library's build: a
// name that starts with "file:" is otherwise a URI where the library reads
// URIs by default (Debian's does), its options (mode=ro, immutable=1, vfs=)
// taken from the name.
std::string fileName(const std::string& path)
{
    return path.rfind("file:", 0) == 0 ? "./" + path : path;
}

// How long each wait for a lock is, from the first on (SQLite's own
// busy-timeout steps).
constexpr uint32_t LOCK_WAITS_MS[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};

// Bounds the journal's write-ahead log that a writer leaves behind.
constexpr int64_t WAL_SIZE_LIMIT = int64_t{4} * 1024 * 1024;

} // namespace

SqliteDatabase::SqliteDatabase(const std::string& path, Access access) : path_(path)
{
    try {
        open(access);
    } catch (const JournalError& error) {
        sqlite3_close(db_);
        throw failure(error.what());
    }
}

SqliteDatabase::~SqliteDatabase()
{
    sqlite3_close(db_);
}

void SqliteDatabase::open(Access access)
{
    if (onNetworkShare(path_))
        throw JournalError("the journal is on a network share, where SQLite's write-ahead log does not work: keep it "
                           "on this computer's own disk");
    std::string name = fileName(path_);
    int flags = SQLITE_OPEN_NOMUTEX;
    if (access != Access::Create && !exists(path_))
        throw JournalError("no such file");
    const bool walFiles = exists(path_ + "-wal") && exists(path_ + "-shm");
    switch (access) {
    case Access::Create:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    case Access::Write:
        if (!walFiles && !FileOwnership::sameOwnerAs(path_))
            throw JournalError("its write-ahead files (-wal, -shm) are not there, and they would be this user's: "
                               "the station's next run makes them");
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case Access::Read:
        flags |= SQLITE_OPEN_READONLY;
        if (!walFiles && !FileOwnership::sameOwnerAs(path_)) {
            name = uriOf(path_) + "?immutable=1";
            flags |= SQLITE_OPEN_URI;
            immutable_ = true;
        }
        break;
    }
    const int status = sqlite3_open_v2(name.c_str(), &db_, flags, nullptr);
    if (status != SQLITE_OK)
        throw JournalError(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(status));
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_handler(db_, waitWhileBusy, this);
    execute("PRAGMA foreign_keys = ON");
    if (access == Access::Read)
        return;
    // Kept when the connection closes, so that no reader has to make them.
    int persist = 1;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &persist) != SQLITE_OK)
        throw JournalError("the write-ahead log cannot be kept");
    switchToWal();
    execute("PRAGMA synchronous = FULL");
    execute("PRAGMA journal_size_limit = " + std::to_string(WAL_SIZE_LIMIT));
}

void SqliteDatabase::switchToWal()
{
    // A new file changes its mode under an exclusive lock, for which SQLite
    // does not call the busy handler: the wait is this loop's.
    for (int tries = 0;; ++tries) {
        SqliteStatement mode(db_, "PRAGMA journal_mode = WAL");
        const SqliteStatement::Outcome outcome = mode.stepUnlessBusy();
        if (outcome == SqliteStatement::Outcome::Row && mode.text(0) == "wal")
            return;
        if (outcome != SqliteStatement::Outcome::Busy)
            throw JournalError("WAL mode refused");
        if (!waitForLock(tries))
            throw JournalError(sqlite3_errmsg(db_));
    }
}

int SqliteDatabase::waitWhileBusy(void* database, int tries)
{
    return static_cast<SqliteDatabase*>(database)->waitForLock(tries) ? 1 : 0;
}

bool SqliteDatabase::waitForLock(int tries)
{
    WallClock& clock = WallClock::current();
    if (tries == 0)
        lockWaitStartedMs_ = clock.nowMs();
    const int64_t waited = clock.nowMs() - lockWaitStartedMs_;
    if (waited >= LOCK_WAIT_MS)
        return false;
    const uint32_t step =
        LOCK_WAITS_MS[std::min<std::size_t>(static_cast<std::size_t>(tries), std::size(LOCK_WAITS_MS) - 1)];
    clock.sleep(static_cast<uint32_t>(std::min<int64_t>(step, LOCK_WAIT_MS - waited)));
    return true;
}

SqliteStatement SqliteDatabase::prepare(std::string_view sql)
{
    return SqliteStatement(db_, sql, waitWhileBusy, this);
}

void SqliteDatabase::execute(std::string_view sql)
{
    prepare(sql).run();
}

void SqliteDatabase::executeScript(std::string_view sql)
{
    while (!sql.empty()) {
        const char* tail = nullptr;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, &tail) != SQLITE_OK)
            throw JournalError(sqlite3_errmsg(db_));
        sql.remove_prefix(static_cast<std::size_t>(tail - sql.data()));
        if (!statement)
            continue;
        int status = SQLITE_ROW;
        while (status == SQLITE_ROW)
            status = sqlite3_step(statement);
        const std::string reason = status == SQLITE_DONE ? std::string() : sqlite3_errmsg(db_);
        sqlite3_finalize(statement);
        if (status != SQLITE_DONE)
            throw JournalError(reason);
    }
}

int64_t SqliteDatabase::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(db_);
}

int64_t SqliteDatabase::changes() const
{
    return sqlite3_changes64(db_);
}

JournalError SqliteDatabase::failure(const std::string& what) const
{
    return JournalError(path_ + ": " + what);
}

} // namespace pixadj
