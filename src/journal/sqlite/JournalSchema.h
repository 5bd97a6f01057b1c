#pragma once

struct sqlite3;

namespace pixadj {

// The station journal's tables, versioned by SQLite's user_version: each
// migration takes the schema one version up, in the transaction that
// records the new version, so that a journal is always at one version.
class JournalSchema {
public:
    static int currentVersion();

    // The journal's version (0 for a new file).
    static int version(sqlite3* db);

    // Brings the journal to the current version; a JournalError when it is
    // of a newer one, which this module does not know.
    static void migrate(sqlite3* db);
};

} // namespace pixadj
