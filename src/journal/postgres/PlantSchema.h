#pragma once

#include <string>

#include "journal/JournalSchema.h"

namespace pixadj {

class PgConnection;

// The journal's schema in the plant's PostgreSQL database: the version in
// the one row of journal_schema, each migration's steps for the plant in the
// transaction that records the version they bring, under an advisory lock,
// so that two programs that find the plant behind do not both migrate it.
class PlantSchema {
public:
    // Held by whatever migrates the plant (the same key since the plant's
    // first version, so that every pixadj takes the same lock).
    static constexpr int64_t MIGRATION_LOCK = 1919;

    // The plant's version: 0 when it has no journal yet.
    [[nodiscard]] static int version(PgConnection& connection);

    // Brings the plant to the current version; a PlantError (Schema) when it
    // is of a newer one, and any failure of the plant's (a role without the
    // right to change the tables: 42501) as it came.
    static void migrate(PgConnection& connection);

    // Makes the months of the plant's runs and defects that are not there
    // yet, from the earliest a default partition holds rows of (ten years
    // back at most) to monthsAhead months from now, moving those rows into
    // them, under the advisory lock; gives the last month made ("2029-01").
    // The plant is of the current version.
    [[nodiscard]] static std::string makeMonths(PgConnection& connection, int monthsAhead);

    // A step's SQL for PostgreSQL.
    [[nodiscard]] static std::string sqlOf(const JournalSchema::Step& step);
    // A column's type as a statement casts a value to it ("bigint").
    [[nodiscard]] static const char* castOf(JournalSchema::Type type);

    // "the plant's schema is version 4, newer than this pixadj's 3"
    [[nodiscard]] static std::string newer(int version);
};

} // namespace pixadj
