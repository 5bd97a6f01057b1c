#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "journal/JournalError.h"
#include "journal/sqlite/SqliteStatement.h"

struct sqlite3;

namespace pixadj {

// One SQLite database file shared by processes of several users (the
// station's, the plant sync's, an engineer's reading it): the handle, owned
// for the object's life, in WAL mode. A lock another process holds is waited
// for, through the wall clock, up to LOCK_WAIT_MS of real time, then given
// up ("database is locked"); so is the recovery of the WAL's index that a
// read-only connection may not make itself. Its path is a file name, never a
// URI, and one on a network share is refused (platform/NetworkShare.h).
// Every failure is a JournalError that starts with the file's path.
//
// What a reader must never do is make the WAL's files (-wal, -shm) itself:
// they would be the reader's, with the file's mode, and a station of
// another user could no longer write. So every connection that writes keeps
// them when it closes (SQLite's persistent WAL), and a connection that finds
// them missing makes them only when the database file is its own user's (or
// it runs as root, for whom SQLite gives them to the file's owner). A reader
// that may not make them reads the file as it is, with SQLite's immutable
// option: without the WAL's files nothing waits to be checkpointed into it.
class SqliteDatabase {
public:
    enum class Access {
        Create, // writes; makes the file when missing and switches it to WAL
        Write,  // writes an existing file
        Read    // reads an existing file and makes no file at all
    };

    // Real time a lock is waited for.
    static constexpr int64_t LOCK_WAIT_MS = 1000;

    SqliteDatabase(const std::string& path, Access access);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Prepares one statement (a text of more than one is refused).
    [[nodiscard]] SqliteStatement prepare(std::string_view sql);
    // Runs one statement that gives no rows.
    void execute(std::string_view sql);
    // Runs every statement of a text, in order.
    void executeScript(std::string_view sql);

    [[nodiscard]] int64_t lastInsertRowId() const;
    // The rows the last INSERT, UPDATE or DELETE changed.
    [[nodiscard]] int64_t changes() const;

    [[nodiscard]] const std::string& path() const { return path_; }
    // Whether it is read as it is (Read, without the WAL's files).
    [[nodiscard]] bool immutable() const { return immutable_; }

    // A JournalError of this file: "<path>: <what>".
    [[nodiscard]] JournalError failure(const std::string& what) const;

private:
    void open(Access access);
    void switchToWal();
    static int waitWhileBusy(void* database, int tries);
    [[nodiscard]] bool waitForLock(int tries);

    std::string path_;
    sqlite3* db_ = nullptr;
    bool immutable_ = false;
    int64_t lockWaitStartedMs_ = 0;
};

} // namespace pixadj
