#include "defect/DefectAdjuster.h"
#include "entry/AdjustmentState.h"

namespace pixadj {

namespace {

constexpr ResultCode PC_MEMORY_ERROR = 17008;

// The stages both runs share after detection: validate the count entries of
// foundList, split them, write the table and, when checkEnable is 1, run the
// release check. Each stage stores its result in lastResult; the first that
// is not 1 ends the run.
ResultCode validateAndInstall(DefectAdjuster& engine, uint32_t count, uint8_t checkEnable)
{
    engine.lastResult = engine.sortDefectList(count, engine.foundList.data());
    engine.advanceProgress();
    if (engine.lastResult != RESULT_OK)
        return engine.lastResult;

    engine.lastResult = engine.applyAdjacencyRule(count, engine.foundList.data());
    if (engine.lastResult != RESULT_OK)
        return engine.lastResult;
    engine.lastResult = engine.applyHv7Rule(count, engine.foundList.data());
    if (engine.lastResult != RESULT_OK)
        return engine.lastResult;

    uint32_t ch0Field1 = 0;
    uint32_t ch1Field1 = 0;
    uint32_t ch0Field2 = 0;
    uint32_t ch1Field2 = 0;
    engine.lastResult = engine.splitDefectList(count, engine.foundList.data(),
                                               ch0Field1, engine.ch0Field1List.data(),
                                               ch1Field1, engine.ch1Field1List.data(),
                                               ch0Field2, engine.ch0Field2List.data(),
                                               ch1Field2, engine.ch1Field2List.data());
    engine.ch0Field1Count = static_cast<uint16_t>(ch0Field1);
    engine.ch1Field1Count = static_cast<uint16_t>(ch1Field1);
    engine.ch0Field2Count = static_cast<uint16_t>(ch0Field2);
    engine.ch1Field2Count = static_cast<uint16_t>(ch1Field2);
    engine.advanceProgress();
    if (engine.lastResult != RESULT_OK)
        return engine.lastResult;

    // From here on the step reports the totals, also when the write or the
    // release check fails.
    adjustmentState().tableWritten = 1;
    engine.lastResult = engine.writeDefectTable(ch0Field1, engine.ch0Field1List.data(),
                                                ch1Field1, engine.ch1Field1List.data(),
                                                ch0Field2, engine.ch0Field2List.data(),
                                                ch1Field2, engine.ch1Field2List.data(),
                                                engine.tableBuffer.data());
    engine.advanceProgress();
    if (engine.lastResult != RESULT_OK)
        return engine.lastResult;

    if (checkEnable != 1)
        return RESULT_OK;
    engine.lastResult = engine.runReleaseCheck();
    engine.advanceProgress();
    return engine.lastResult;
}

} // namespace

ResultCode DefectAdjuster::runCompensation1()
{
    if (advanceProgress() != RESULT_OK)
        return PC_MEMORY_ERROR;

    // The test exposures are taken with an empty table in the camera.
    lastResult = writeDefectTable(0, ch0Field1List.data(), 0, ch1Field1List.data(),
                                  0, ch0Field2List.data(), 0, ch1Field2List.data(), tableBuffer.data());
    advanceProgress();
    if (lastResult != RESULT_OK)
        return lastResult;

    uint32_t count = 0;
    lastResult = detectBlackPoints(foundList.data(), count);
    detectedCount = static_cast<uint16_t>(count);
    advanceProgress();
    if (lastResult != RESULT_OK)
        return lastResult;

    return validateAndInstall(*this, count, adjustmentState().blackCheckEnable);
}

ResultCode DefectAdjuster::runCompensation2()
{
    if (advanceProgress() != RESULT_OK)
        return PC_MEMORY_ERROR;

    uint32_t count = 0;
    detectedCount = 0;
    ch0Field1Count = 0;
    ch0Field2Count = 0;
    ch1Field1Count = 0;
    ch1Field2Count = 0;

    // The camera's current table stays in force for the dark exposures.
    lastResult = readCameraDefectTable(count, foundList.data());
    advanceProgress();
    if (lastResult != RESULT_OK)
        return lastResult;

    lastResult = detectWhitePoints(foundList.data(), count);
    detectedCount = static_cast<uint16_t>(count);
    advanceProgress();
    if (lastResult != RESULT_OK)
        return lastResult;

    return validateAndInstall(*this, count, adjustmentState().whiteCheckEnable);
}

} // namespace pixadj
