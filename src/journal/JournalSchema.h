#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "journal/JournalDefect.h"
#include "journal/JournalEntry.h"
#include "journal/JournalValue.h"

namespace pixadj {

// The one description of the journal's tables, for the station's SQLite
// file and the plant's PostgreSQL database alike: each backend makes its SQL
// and binds its rows from it. The migrations take a journal one version up
// at a time; the station's SQLite keeps its version as user_version, the
// plant as the row of its journal_schema table.
class JournalSchema {
public:
    // What a column holds; each backend names its own type for it.
    enum class Type : uint8_t {
        RowId,        // the table's own key, given by the database
        RunReference, // a run's RowId, the row deleted with its run
        RunKey,       // a run's RowId as the table's own key, deleted with its run
        UniqueText,   // a text no two rows share
        Text,
        Integer, // 32 bits
        BigInteger,
        Real,
        Flag // false or true
    };

    // How a column of runs or of defects maps to a field of the journal's
    // entries. A setter refuses a value that the field cannot hold with a
    // JournalError that names the column and the value.
    struct RunField {
        JournalValue (*get)(const JournalEntry&) = nullptr;
        void (*set)(JournalEntry&, const JournalValue&) = nullptr;
    };
    struct DefectField {
        JournalValue (*get)(const JournalDefect&) = nullptr;
        void (*set)(JournalDefect&, const JournalValue&) = nullptr;
    };

    struct Column {
        std::string_view name;
        Type type;
        RunField run;       // a column of a run's entry, else empty
        DefectField defect; // a column of a defect, else empty
    };

    struct Table {
        std::string_view name;
        std::span<const Column> columns;
        std::string_view primaryKey; // a key over several columns ("run, seq"), else empty
        bool clustered = false;      // its rows kept in the order of the key (SQLite: WITHOUT ROWID)
    };

    struct Index {
        std::string_view name;
        const Table* table;
        std::string_view columns; // "serial, started_at_ms"
    };

    // Which journals a step of a migration is for.
    enum class Backends : uint8_t {
        Both,
        Station, // the SQLite file (the outbox)
        Plant    // PostgreSQL (its own indexes, partitions, grants)
    };

    struct Step {
        Backends backends;
        const Table* table = nullptr; // makes the table
        const Index* index = nullptr; // makes the index
        std::string_view sql{};       // SQL of that backend's own (leaves the tables' columns as they are)
    };

    struct Migration {
        int version; // the version it brings the journal to
        std::string_view what;
        std::span<const Step> steps;
    };

    // The tables and indexes of a backend's journal, in the order the
    // migrations make them (the plant's own SQL steps of version 4 make its
    // tables and indexes again, partitioned by month).
    [[nodiscard]] static std::vector<const Table*> tablesOf(Backends backend);
    [[nodiscard]] static std::vector<const Index*> indexesOf(Backends backend);

    // migrations()[n] takes a journal from version n to n + 1.
    [[nodiscard]] static std::span<const Migration> migrations();
    [[nodiscard]] static int currentVersion();

    // The columns of runs that hold a field of an entry, and those of
    // defects that hold a field of a defect, in the tables' order.
    [[nodiscard]] static std::span<const Column* const> runFields();
    [[nodiscard]] static std::span<const Column* const> defectFields();
    // Their names as a list, "run_id, started_at_ms, ...", each after prefix
    // ("r." gives "r.run_id, r.started_at_ms, ...").
    [[nodiscard]] static std::string names(std::span<const Column* const> columns, std::string_view prefix = {});

    // Whether a journal of the given version has the tables and columns of
    // the current one for a backend (the versions since only added what does
    // not change a row: indexes, partitions, the other backend's tables), so
    // that the current rows can be written to it and read from it.
    [[nodiscard]] static bool rowsAsCurrent(int version, Backends backend);

    // How a backend's SQL differs: its name for each type, whether what a
    // step makes may be there already (IF NOT EXISTS), whether a clustered
    // table says so (WITHOUT ROWID).
    struct Dialect {
        const char* (*typeOf)(Type type);
        bool ifNotExists;
        bool clusters;
    };

    // A step's SQL in a backend's dialect.
    [[nodiscard]] static std::string sqlOf(const Step& step, const Dialect& dialect);

    // Sets the field of a column from a value read back, or a JournalError
    // naming the column and the value that the field cannot hold.
    static void assign(const Column& column, JournalEntry& entry, const JournalValue& value);
    static void assign(const Column& column, JournalDefect& defect, const JournalValue& value);

    // The text of a value as a message shows it.
    [[nodiscard]] static std::string shown(const JournalValue& value);
};

} // namespace pixadj
