#include "journal/JournalWriter.h"

#include <cstdio>
#include <exception>

#include "journal/JournalEntries.h"
#include "journal/PlantSender.h"
#include "journal/sqlite/StationJournal.h"

namespace pixadj {

bool JournalWriter::write(const RunRecord& record, const std::string& reportPath, const std::string& journalPath,
                          const std::string& plantConnection)
{
    try {
        StationJournal journal(journalPath, StationJournal::Access::Write);
        (void)journal.append(JournalEntries::fromRecord(record, reportPath), !plantConnection.empty());
        if (!plantConnection.empty())
            PlantSender::send(journal, plantConnection);
        return true;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "pixadj: run not journalled: %s\n", failure.what());
    } catch (...) {
        std::fprintf(stderr, "pixadj: run not journalled\n");
    }
    return false;
}

} // namespace pixadj
