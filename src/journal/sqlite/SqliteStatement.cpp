#include "journal/sqlite/SqliteStatement.h"

#include <algorithm>

#include <sqlite3.h>

#include "journal/JournalError.h"

namespace pixadj {

namespace {

void check(sqlite3* db, int status)
{
    if (status != SQLITE_OK)
        throw JournalError(sqlite3_errmsg(db));
}

bool blank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == ';'; });
}

} // namespace

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql, Wait wait, void* waitContext)
    : db_(db), wait_(wait), waitContext_(waitContext)
{
    const char* tail = nullptr;
    // Preparing reads the schema, a read that may meet it too.
    int status = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement_, &tail);
    for (int tries = 0; status == SQLITE_READONLY_RECOVERY && wait_ && wait_(waitContext_, tries); ++tries)
        status = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement_, &tail);
    check(db_, status);
    const std::string_view left = sql.substr(static_cast<std::size_t>(tail - sql.data()));
    if (!statement_ || !blank(left)) {
        sqlite3_finalize(statement_);
        throw JournalError(statement_ ? "more than one SQL statement: '" + std::string(left.substr(0, 40)) + "' left"
                                      : std::string("no SQL statement"));
    }
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(statement_);
}

SqliteStatement& SqliteStatement::bind(int index, int64_t value)
{
    check(db_, sqlite3_bind_int64(statement_, index, value));
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, double value)
{
    check(db_, sqlite3_bind_double(statement_, index, value));
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::string_view value)
{
    check(db_, sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
    return *this;
}

SqliteStatement& SqliteStatement::bindValue(int index, const JournalValue& value)
{
    std::visit([&](const auto& v) { bind(index, v); }, value);
    return *this;
}

bool SqliteStatement::step()
{
    const Outcome outcome = stepUnlessBusy();
    if (outcome == Outcome::Busy)
        throw JournalError(sqlite3_errmsg(db_));
    return outcome == Outcome::Row;
}

SqliteStatement::Outcome SqliteStatement::stepUnlessBusy()
{
    int status = sqlite3_step(statement_);
    // Only before its first row, so that nothing is read twice: the index
    // is read as a read begins.
    for (int tries = 0; status == SQLITE_READONLY_RECOVERY && !rowRead_ && wait_ && wait_(waitContext_, tries);
         ++tries) {
        sqlite3_reset(statement_);
        status = sqlite3_step(statement_);
    }
    if (status == SQLITE_ROW) {
        rowRead_ = true;
        return Outcome::Row;
    }
    if (status == SQLITE_DONE)
        return Outcome::Done;
    if ((status & 0xFF) == SQLITE_BUSY)
        return Outcome::Busy;
    throw JournalError(sqlite3_errmsg(db_));
}

void SqliteStatement::run()
{
    while (step()) {
    }
    reset();
}

void SqliteStatement::reset()
{
    rowRead_ = false;
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

JournalValue SqliteStatement::value(int column) const
{
    switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_INTEGER:
        return static_cast<int64_t>(sqlite3_column_int64(statement_, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement_, column);
    case SQLITE_NULL:
        throw JournalError(std::string("column ") + sqlite3_column_name(statement_, column) + ": no value (NULL)");
    default:
        return text(column);
    }
}

int64_t SqliteStatement::integer(int column) const
{
    const JournalValue read = value(column);
    if (const auto* whole = std::get_if<int64_t>(&read))
        return *whole;
    throw JournalError(std::string("column ") + sqlite3_column_name(statement_, column) + ": not a whole number");
}

std::string SqliteStatement::text(int column) const
{
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
    return bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                 : std::string();
}

} // namespace pixadj
