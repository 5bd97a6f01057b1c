#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "journal/JournalEntry.h"
#include "journal/sqlite/SqliteDatabase.h"

namespace pixadj {

// The outbox of a station's journal as the plant sync empties it: the runs
// waiting for the plant in the order they were journalled, read a batch at a
// time (no read of the journal stays open while the plant is sent to, and
// each write is one short transaction, so that the station's next run never
// waits for the plant). Opens an existing journal and makes no file but the
// WAL's, which it makes only as the file's owner. Every failure is a
// JournalError.
class StationOutbox {
public:
    explicit StationOutbox(const std::string& path);

    struct Waiting {
        int64_t id = 0; // its place in the outbox
        JournalEntry entry;
    };

    // The next runs after the place afterId: at most maxRuns of them, and no
    // more once maxDefects defects are read.
    [[nodiscard]] std::vector<Waiting> next(int64_t afterId, std::size_t maxRuns, std::size_t maxDefects);

    // Takes runs out of the outbox, once the plant holds them; one
    // transaction.
    void remove(const std::vector<int64_t>& ids);

    // The runs waiting.
    [[nodiscard]] int64_t count();

private:
    SqliteDatabase database_;
};

} // namespace pixadj
