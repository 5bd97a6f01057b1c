#pragma once

#include <string>

#include "journal/JournalSchema.h"

namespace pixadj {

class SqliteDatabase;

// The journal's schema in the station's SQLite file: the version in
// user_version, each migration's steps for the station in the transaction
// that records the version they bring, so that a journal is always at one
// version.
class SqliteSchema {
public:
    // The journal's version (0 for a new file).
    [[nodiscard]] static int version(SqliteDatabase& database);

    // Brings the journal to the current version; a JournalError when it is
    // of a newer one, which this pixadj does not know.
    static void migrate(SqliteDatabase& database);

    // A step's SQL for SQLite.
    [[nodiscard]] static std::string sqlOf(const JournalSchema::Step& step);
};

} // namespace pixadj
