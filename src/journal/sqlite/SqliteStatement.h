#pragma once

#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace pixadj {

// A prepared SQLite statement: parameters bound by position from 1, rows
// stepped through, columns read from 0. Every failure is a JournalError
// carrying SQLite's message.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, const std::string& sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    SqliteStatement& bind(int index, int64_t value);
    SqliteStatement& bind(int index, double value);
    SqliteStatement& bind(int index, const std::string& value);

    // Steps once: true while a row is there to read, false when done.
    bool step();
    // Steps a statement that gives no rows, and readies it for new bindings.
    void run();
    // Readies a statement stepped through for new bindings.
    void reset();

    int64_t integer(int column) const;
    double real(int column) const;
    std::string text(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

} // namespace pixadj
