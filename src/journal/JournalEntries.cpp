#include "journal/JournalEntries.h"

#include <random>

#include "camera/RunRecord.h"

namespace pixadj {

bool JournalEntry::failed() const
{
    return result != RESULT_OK;
}

JournalEntry JournalEntries::fromRecord(const RunRecord& record, const std::string& reportPath)
{
    JournalEntry entry;
    entry.runId = newRunId();
    entry.startedAtMs = record.startedAtMs;
    entry.station = record.params.machineNumber;
    if (record.device.chosen) {
        entry.maker = record.device.maker;
        entry.model = record.device.model;
        entry.serial = record.device.serial;
    }
    entry.mode = record.mode;
    entry.adjustKind = record.adjustKind;
    entry.result = record.result;
    entry.message = record.resultMessage;
    for (const RecordedStep& step : record.steps)
        entry.durationMs += step.durationMs;
    for (const RecordedCompensation& compensation : record.compensations) {
        entry.readBack += compensation.entriesReadBack;
        entry.checked += compensation.check.count;
        for (const RecordedPixel& pixel : compensation.defects) {
            ++entry.found;
            if (!pixel.fromCamera)
                ++entry.newCount;
            entry.defects.push_back(
                {compensation.kind, pixel.x, pixel.y, pixel.level, pixel.reference, pixel.flags, pixel.fromCamera});
        }
    }
    entry.reportPath = reportPath;
    return entry;
}

std::string JournalEntries::newRunId()
{
    static const char digits[] = "0123456789abcdef";
    std::random_device source;
    std::string id;
    for (int word = 0; word < 4; ++word) {
        uint32_t bits = source();
        for (int digit = 0; digit < 8; ++digit, bits >>= 4)
            id += digits[bits & 0x0F];
    }
    return id;
}

} // namespace pixadj
