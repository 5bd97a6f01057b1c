#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "camera/RecordedCompensation.h"
#include "defect/AreaGrid.h"
#include "defect/AreaScan.h"
#include "defect/ChannelFieldLists.h"
#include "defect/DefectEntry.h"
#include "defect/DefectTableCodec.h"
#include "defect/StepTotals.h"
#include "defect/ZeroBlock.h"
#include "platform/ResultCode.h"

namespace pixadj {

struct AdjustmentState;
class WindowRefresher;

inline constexpr uint64_t SAMPLES_BYTES = 30639592;
inline constexpr uint64_t RAW_FILE_BYTES = 25000000;
inline constexpr uint64_t TABLE_BUFFER_BYTES = 55384;
inline constexpr uint64_t LIST_EXTRA_BYTES = 1000;

// The compensation engine: owns every large buffer, the area grid and the
// result counts of one compensation step. Created by the step, destroyed at
// its end. Construction never fails outward: lastResult() is 0 when a block
// could not be allocated or "STD.DAT" could not be read.
class DefectAdjuster {
public:
    // state and window are borrowed: the module's state, which the engine
    // reads the settings from and reports progress and log text through, and
    // the progress window, refreshed at once by the stages.
    DefectAdjuster(AdjustmentState& state, WindowRefresher& window);
    ~DefectAdjuster();
    DefectAdjuster(const DefectAdjuster&) = delete;
    DefectAdjuster& operator=(const DefectAdjuster&) = delete;

    // Construction and progress.
    [[nodiscard]] int readAreaStandard();
    // Adds 10 to progressPercent, refreshes the window at once and returns
    // lastResult().
    [[nodiscard]] ResultCode advanceProgress();

    // One test exposure into rawFile and samples: 1, 169 or 170.
    [[nodiscard]] ResultCode captureRaw();

    // Detection.
    [[nodiscard]] ResultCode detectBlackPoints(DefectEntry* list, uint32_t& count);
    [[nodiscard]] ResultCode detectWhitePoints(DefectEntry* list, uint32_t& count);
    [[nodiscard]] ResultCode readCameraDefectTable(uint32_t& count, DefectEntry* list);

    // Validation of a list.
    [[nodiscard]] ResultCode sortDefectList(uint32_t& count, DefectEntry* list);
    [[nodiscard]] ResultCode applyAdjacencyRule(uint32_t count, DefectEntry* list);
    [[nodiscard]] ResultCode applyHv7Rule(uint32_t count, DefectEntry* list);

    // The defect table: the count entries of list into the four lists (their
    // counts set), and the four lists' entries encoded into table, written
    // into camera memory and flashed.
    [[nodiscard]] ResultCode splitDefectList(uint32_t count, const DefectEntry* list, ChannelFieldLists& lists);
    [[nodiscard]] ResultCode writeDefectTable(const DefectTableCodec::SectionLists& lists, uint8_t* table);

    // Release check.
    [[nodiscard]] ResultCode runReleaseCheck();
    [[nodiscard]] ResultCode checkBlackRelease(uint32_t& count);
    [[nodiscard]] ResultCode checkWhiteRelease(uint32_t& count);

    // The two compensation runs.
    [[nodiscard]] ResultCode runCompensation1();
    [[nodiscard]] ResultCode runCompensation2();

    // Entries each defect list holds: detectMaxCount + 83.
    uint32_t listCapacity() const { return listCapacity_; }

    // Appends text to the pending log text, refreshes the window at once
    // (which moves it into the log) and empties the pending text again.
    void publishLog(const std::string& text);

    // Adds 10 to progressPercent and refreshes the window at once, as
    // advanceProgress does, without reporting a result.
    void stepProgress();

    // The result of the last stage.
    ResultCode lastResult() const { return lastResult_; }
    void setLastResult(ResultCode result) { lastResult_ = result; }

    AdjustmentState& state() { return state_; }

    // The buffers of the run (empty when construction failed).
    std::span<uint16_t> samples() { return {samples_.data(), samples_.size()}; }
    std::span<uint8_t> rawFile() { return {rawFile_.data(), rawFile_.size()}; }
    std::span<DefectEntry> foundList() { return {foundList_.data(), listCapacity_}; }
    std::span<uint8_t> tableBuffer() { return {tableBuffer_.data(), tableBuffer_.size()}; }
    // The work space of validation and detection: one sort key for each
    // entry a list holds, and the bits of a PositionSet.
    std::span<uint64_t> sortKeys() { return {sortKeys_.data(), sortKeys_.size()}; }
    std::span<uint64_t> repeatBits() { return {repeatBits_.data(), repeatBits_.size()}; }
    // The room of the four channel/field lists, none holding an entry yet.
    ChannelFieldLists channelFieldLists();

    // The area grid read from "STD.DAT" (tests set areas of their own).
    const AreaGrid& grid() const { return grid_; }
    AreaGrid& grid() { return grid_; }
    BlockAverages& blockAverages() { return blockAverages_; }
    const StepTotals& totals() const { return totals_; }

    // What the run did, for the run report; the step takes it at the end.
    RecordedCompensation& record() { return record_; }

private:
    [[nodiscard]] ResultCode validateAndInstall(uint32_t count, uint8_t checkEnable, ResultCode countOver);
    // The camera steps of writeDefectTable: the encoded table of length bytes
    // into both memory areas, then flashed.
    [[nodiscard]] ResultCode sendDefectTable(uint8_t* table, uint32_t length);
    // The defect records from the split lists, each carrying what its
    // detection recorded of it.
    void recordValidatedList(const ChannelFieldLists& lists);
    // The count entries read back from the camera's table into foundList.
    void recordReadBack(uint32_t count);
    // Runs one stage of a compensation and records its time and result.
    template <typename Stage>
    [[nodiscard]] ResultCode stage(const char* name, Stage&& run)
    {
        return RecordedStep::timed(record_.stages, name, std::forward<Stage>(run));
    }

    AdjustmentState& state_;
    WindowRefresher& window_;
    ResultCode lastResult_ = 1;
    uint32_t listCapacity_ = 0;
    ZeroBlock<uint16_t> samples_;
    ZeroBlock<uint8_t> rawFile_;
    ZeroBlock<DefectEntry> foundList_;
    ZeroBlock<DefectEntry> ch0Field1List_;
    ZeroBlock<DefectEntry> ch0Field2List_;
    ZeroBlock<DefectEntry> ch1Field1List_;
    ZeroBlock<DefectEntry> ch1Field2List_;
    ZeroBlock<DefectEntry> scratchList_;
    ZeroBlock<uint8_t> tableBuffer_;
    ZeroBlock<uint64_t> sortKeys_;
    ZeroBlock<uint64_t> repeatBits_;
    BlockAverages blockAverages_ = {};
    StepTotals totals_;
    AreaGrid grid_;
    RecordedCompensation record_;
};

} // namespace pixadj
