#pragma once

#include <string>
#include <vector>

#include "journal/HistoryFilter.h"
#include "journal/JournalEntry.h"

struct pg_conn;

namespace pixadj {

// The plant's journal: the station journal's runs and defects in one
// PostgreSQL database that every station of a plant writes to, a run kept
// once by its run id however often a station sends it. Every failure (no
// server, a refused connection, a failed statement) is a JournalError.
class PlantJournal {
public:
    // connection: a libpq connection string ("host=/run/pg dbname=plant" or
    // a postgresql:// URI). Makes the tables when the database has none.
    explicit PlantJournal(const std::string& connection);
    ~PlantJournal();
    PlantJournal(const PlantJournal&) = delete;
    PlantJournal& operator=(const PlantJournal&) = delete;

    // The run and its defects in one transaction; false when the plant holds
    // that run id already (and leaves it as it is).
    bool append(const JournalEntry& entry);

    // The runs the filter takes, oldest first (unsentOnly has no meaning here).
    std::vector<JournalEntry> runs(const HistoryFilter& filter);

private:
    pg_conn* connection_ = nullptr;
};

} // namespace pixadj
