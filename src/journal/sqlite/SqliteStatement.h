#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "journal/JournalValue.h"

struct sqlite3;
struct sqlite3_stmt;

namespace pixadj {

// One prepared SQLite statement, made by SqliteDatabase::prepare: a text of
// more than one statement is refused, so that nothing of it is silently left
// unrun. Parameters are bound by position from 1, rows stepped through,
// columns read from 0. Every failure is a JournalError carrying SQLite's
// message.
class SqliteStatement {
public:
    // What waits before a try again (SQLite's busy handler's form: the
    // tries so far; nonzero while its bound allows another).
    using Wait = int (*)(void* context, int tries);

    // With a wait, a read-only connection's read that finds the WAL's index
    // in need of a recovery it may not make itself (SQLITE_READONLY_RECOVERY,
    // met while the station's connections open and close) waits as for a
    // lock and begins again.
    SqliteStatement(sqlite3* db, std::string_view sql, Wait wait = nullptr, void* waitContext = nullptr);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    SqliteStatement& bind(int index, int64_t value);
    SqliteStatement& bind(int index, double value);
    SqliteStatement& bind(int index, std::string_view value);
    SqliteStatement& bindValue(int index, const JournalValue& value);

    // Steps once: true while a row is there to read, false when done.
    [[nodiscard]] bool step();
    // Steps once where another connection's lock is not waited for (SQLite
    // calls no busy handler for it): Busy rather than a JournalError then.
    enum class Outcome {
        Row,
        Done,
        Busy
    };
    [[nodiscard]] Outcome stepUnlessBusy();
    // Steps a statement that gives no rows, and readies it for new bindings.
    void run();
    // Readies a statement stepped through for new bindings.
    void reset();

    // A column of the row stepped to: an INTEGER as a whole number, a REAL
    // as a real one, a TEXT or BLOB as a text; a JournalError for NULL.
    [[nodiscard]] JournalValue value(int column) const;
    [[nodiscard]] int64_t integer(int column) const;
    [[nodiscard]] std::string text(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
    Wait wait_;
    void* waitContext_;
    bool rowRead_ = false; // since the statement was last reset
};

} // namespace pixadj
