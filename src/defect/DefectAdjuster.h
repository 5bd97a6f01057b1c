#pragma once

#include <cstdint>
#include <string>

#include "defect/AreaGrid.h"
#include "defect/DefectEntry.h"
#include "defect/ZeroBlock.h"
#include "platform/ResultCode.h"

namespace pixadj {

class WindowRefresher;

inline constexpr uint64_t SAMPLES_BYTES = 30639592;
inline constexpr uint64_t RAW_FILE_BYTES = 25000000;
inline constexpr uint64_t TABLE_BUFFER_BYTES = 55384;
inline constexpr uint64_t LIST_EXTRA_BYTES = 1000;

// The compensation engine: owns every large buffer, the area grid and the
// result counts of one compensation step. Created by the step, destroyed at
// its end. Construction never fails outward: lastResult is 0 when a block
// could not be allocated or "STD.DAT" could not be read.
class DefectAdjuster {
public:
    // window is borrowed: the progress window, refreshed at once by the stages.
    explicit DefectAdjuster(WindowRefresher& window);
    ~DefectAdjuster();
    DefectAdjuster(const DefectAdjuster&) = delete;
    DefectAdjuster& operator=(const DefectAdjuster&) = delete;

    // Construction and progress.
    int readAreaStandard();
    ResultCode advanceProgress();

    // One test exposure into rawFile and samples: 1, 169 or 170.
    ResultCode captureRaw();

    // Detection.
    ResultCode detectBlackPoints(DefectEntry* list, uint32_t& count);
    ResultCode detectWhitePoints(DefectEntry* list, uint32_t& count);
    ResultCode readCameraDefectTable(uint32_t& count, DefectEntry* list);

    // Validation of a list.
    ResultCode sortDefectList(uint32_t& count, DefectEntry* list);
    ResultCode applyAdjacencyRule(uint32_t count, DefectEntry* list);
    ResultCode applyHv7Rule(uint32_t count, DefectEntry* list);

    // The defect table.
    ResultCode splitDefectList(uint32_t count, const DefectEntry* list,
                               uint32_t& ch0Field1Count, DefectEntry* ch0Field1List,
                               uint32_t& ch1Field1Count, DefectEntry* ch1Field1List,
                               uint32_t& ch0Field2Count, DefectEntry* ch0Field2List,
                               uint32_t& ch1Field2Count, DefectEntry* ch1Field2List);
    ResultCode writeDefectTable(uint32_t ch0Field1Count, const DefectEntry* ch0Field1List,
                                uint32_t ch1Field1Count, const DefectEntry* ch1Field1List,
                                uint32_t ch0Field2Count, const DefectEntry* ch0Field2List,
                                uint32_t ch1Field2Count, const DefectEntry* ch1Field2List,
                                uint8_t* table);

    // Release check.
    ResultCode runReleaseCheck();
    ResultCode checkBlackRelease(uint32_t& count);
    ResultCode checkWhiteRelease(uint32_t& count);

    // The two compensation runs.
    ResultCode runCompensation1();
    ResultCode runCompensation2();

    // Entries each defect list holds: detectMaxCount + 83.
    uint32_t listCapacity() const { return listCapacity_; }

    // Appends text to the pending log text, refreshes the window at once
    // (which moves it into the log) and empties the pending text again.
    void publishLog(const std::string& text);

    // Adds 10 to progressPercent and refreshes the window at once, as
    // advanceProgress does, without reporting a result.
    void stepProgress();

    ResultCode lastResult = 1;
    ZeroBlock<uint16_t> samples;
    ZeroBlock<uint8_t> rawFile;
    ZeroBlock<DefectEntry> foundList;
    ZeroBlock<DefectEntry> ch0Field1List;
    ZeroBlock<DefectEntry> ch0Field2List;
    ZeroBlock<DefectEntry> ch1Field1List;
    ZeroBlock<DefectEntry> ch1Field2List;
    ZeroBlock<DefectEntry> scratchList;
    ZeroBlock<uint8_t> tableBuffer;
    double blockAverages[4][10][10] = {};
    uint16_t grLevel = 0;
    uint16_t detectedCount = 0;
    uint16_t checkCount = 0;
    uint16_t ch0Field1Count = 0;
    uint16_t ch0Field2Count = 0;
    uint16_t ch1Field1Count = 0;
    uint16_t ch1Field2Count = 0;
    AreaGrid grid;

private:
    WindowRefresher& window_;
    uint32_t listCapacity_ = 0;
};

} // namespace pixadj
