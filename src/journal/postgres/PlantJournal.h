#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "journal/JournalEntry.h"
#include "journal/postgres/PgConnection.h"
#include "journal/view/HistoryFilter.h"

namespace pixadj {

// The plant's journal: the station journals' runs and defects in one
// PostgreSQL database that every station's plant sync writes to, a run kept
// once by its run id however often it is sent. Connecting reads the plant's
// schema version, once; nothing else runs until it is used. Every failure is
// a PlantError.
class PlantJournal {
public:
    explicit PlantJournal(const PlantConnection& plant);

    // The plant's schema version as read on connecting (0: no journal yet).
    [[nodiscard]] int version() const { return version_; }

    // Readies the plant for this pixadj's rows: a plant that is behind is
    // migrated, under the advisory lock, when this role may change its
    // tables. A PlantError (Schema) when it is newer, or behind with tables
    // or columns it lacks and this role may not add; a note when it stays
    // behind but takes the rows as they are (pixadj plant-init upgrades it).
    [[nodiscard]] std::optional<std::string> readyForWriting();

    // The run and its defects in one statement (one round trip, whatever the
    // number of defects); false when the plant holds that run id already.
    [[nodiscard]] bool append(const JournalEntry& entry);

    // The runs the filter takes, oldest first, one at a time as the plant
    // sends them.
    void each(const HistoryFilter& filter, const std::function<void(const JournalEntry&)>& visit);

    [[nodiscard]] PgConnection& connection() { return connection_; }

private:
    PgConnection connection_;
    int version_ = 0;
};

} // namespace pixadj
