#include "journal/JournalWriter.h"

#include <cstdio>
#include <exception>

#include "journal/JournalEntries.h"
#include "journal/sqlite/StationJournal.h"

namespace pixadj {

bool JournalWriter::write(const RunRecord& record, const std::string& reportPath, const std::string& journalPath,
                          bool forThePlant)
{
    try {
        StationJournal journal(journalPath);
        (void)journal.append(JournalEntries::fromRecord(record, reportPath), forThePlant);
        return true;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "pixadj: run not journalled: %s\n", failure.what());
    } catch (...) {
        std::fprintf(stderr, "pixadj: run not journalled\n");
    }
    return false;
}

} // namespace pixadj
