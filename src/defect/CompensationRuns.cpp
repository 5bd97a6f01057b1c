#include <unordered_map>

#include "camera/AdjustmentState.h"
#include "defect/DefectAdjuster.h"
#include "defect/DefectTableCodec.h"

namespace pixadj {

// Each stage stores its result in lastResult; advanceProgress steps the bar
// and gives that result back, and the first that is not 1 ends the run.

// The stages both runs share after detection: validate the count entries of
// foundList, split them, write the table and, when checkEnable is 1, run the
// release check. A table too large for the table buffer ends the run with
// countOver, the run's count-over code.
ResultCode DefectAdjuster::validateAndInstall(uint32_t count, uint8_t checkEnable, ResultCode countOver)
{
    DefectEntry* const found = foundList_.data();
    lastResult_ = stage("sort", [&] { return sortDefectList(count, found); });
    if (advanceProgress() != RESULT_OK)
        return lastResult_;

    lastResult_ = stage("adjacency rule", [&] { return applyAdjacencyRule(count, found); });
    if (lastResult_ != RESULT_OK)
        return lastResult_;
    lastResult_ = stage("HV7 rule", [&] { return applyHv7Rule(count, found); });
    if (lastResult_ != RESULT_OK)
        return lastResult_;

    ChannelFieldLists lists = channelFieldLists();
    lastResult_ = stage("split", [&] { return splitDefectList(count, found, lists); });
    recordValidatedList(lists);
    totals_.ch0Field1Count = static_cast<uint16_t>(lists.counts[0]);
    totals_.ch1Field1Count = static_cast<uint16_t>(lists.counts[1]);
    totals_.ch0Field2Count = static_cast<uint16_t>(lists.counts[2]);
    totals_.ch1Field2Count = static_cast<uint16_t>(lists.counts[3]);
    if (advanceProgress() != RESULT_OK)
        return lastResult_;

    // Refused before it counts as written: nothing reaches the camera and the
    // step reports no totals.
    if (DefectTableCodec::tableBytes(lists.held()) > TABLE_BUFFER_BYTES) {
        lastResult_ = countOver;
        return lastResult_;
    }

    // From here on the step reports the totals, also when the write or the
    // release check fails.
    state_.tableWritten = 1;
    lastResult_ = stage("write table", [&] { return writeDefectTable(lists.held(), tableBuffer_.data()); });
    if (advanceProgress() != RESULT_OK)
        return lastResult_;

    if (checkEnable != 1)
        return RESULT_OK;
    lastResult_ = stage("release check", [&] { return runReleaseCheck(); });
    return advanceProgress();
}

void DefectAdjuster::recordReadBack(uint32_t count)
{
    record_.entriesReadBack = count;
    for (uint32_t i = 0; i < count; ++i) {
        RecordedPixel pixel;
        pixel.x = foundList_.data()[i].position % PIXELS_PER_LINE;
        pixel.y = foundList_.data()[i].position / PIXELS_PER_LINE;
        pixel.fromCamera = true;
        record_.defects.push_back(pixel);
    }
}

void DefectAdjuster::recordValidatedList(const ChannelFieldLists& lists)
{
    std::unordered_map<uint32_t, RecordedPixel> found;
    for (const RecordedPixel& pixel : record_.defects)
        found.emplace(pixel.y * PIXELS_PER_LINE + pixel.x, pixel);
    std::vector<RecordedPixel> listed;
    for (const std::span<const DefectEntry> section : lists.held()) {
        for (const DefectEntry& entry : section) {
            RecordedPixel pixel;
            if (auto recorded = found.find(entry.position); recorded != found.end())
                pixel = recorded->second;
            pixel.x = entry.position % PIXELS_PER_LINE;
            pixel.y = entry.position / PIXELS_PER_LINE;
            pixel.level = entry.level;
            pixel.reference = entry.reference;
            pixel.flags = entry.flags;
            listed.push_back(pixel);
        }
    }
    record_.defects = std::move(listed);
    record_.defectsValidated = true;
}

ResultCode DefectAdjuster::runCompensation1()
{
    record_.kind = 1;
    if (advanceProgress() != RESULT_OK)
        return RESULT_PC_MEMORY_ERROR;

    // The test exposures are taken with an empty table in the camera.
    lastResult_ = stage("write empty table", [&] { return writeDefectTable({}, tableBuffer_.data()); });
    if (advanceProgress() != RESULT_OK)
        return lastResult_;

    uint32_t count = 0;
    lastResult_ = stage("detection", [&] { return detectBlackPoints(foundList_.data(), count); });
    totals_.detectedCount = static_cast<uint16_t>(count);
    if (advanceProgress() != RESULT_OK)
        return lastResult_;

    return validateAndInstall(count, state_.blackCheckEnable, RESULT_COUNT_OVER_ERROR);
}

ResultCode DefectAdjuster::runCompensation2()
{
    record_.kind = 2;
    if (advanceProgress() != RESULT_OK)
        return RESULT_PC_MEMORY_ERROR;

    uint32_t count = 0;
    totals_.detectedCount = 0;
    totals_.ch0Field1Count = 0;
    totals_.ch0Field2Count = 0;
    totals_.ch1Field1Count = 0;
    totals_.ch1Field2Count = 0;

    // The camera's current table stays in force for the dark exposures.
    lastResult_ = stage("read camera table", [&] { return readCameraDefectTable(count, foundList_.data()); });
    if (lastResult_ == RESULT_OK)
        recordReadBack(count);
    if (advanceProgress() != RESULT_OK)
        return lastResult_;

    lastResult_ = stage("detection", [&] { return detectWhitePoints(foundList_.data(), count); });
    totals_.detectedCount = static_cast<uint16_t>(count);
    if (advanceProgress() != RESULT_OK)
        return lastResult_;

    return validateAndInstall(count, state_.whiteCheckEnable, RESULT_DARK_COUNT_OVER_ERROR);
}

} // namespace pixadj
