#include "defect/DefectAdjuster.h"

#include <algorithm>

#include "camera/AdjustmentState.h"
#include "camera/CameraLink.h"
#include "defect/DefectTableCodec.h"
#include "platform/Clock.h"

namespace pixadj {

namespace {

// The RAM configuration keeps a copy of the table at area 5, address 5144;
// flash update kind 14 stores the RAM configuration in flash.
constexpr uint8_t RAM_CONFIG_AREA = 5;
constexpr uint32_t RAM_CONFIG_TABLE_ADDRESS = 5144;
constexpr int FLASH_RAM_CONFIG = 14;

static_assert(DefectTableCodec::TABLE_MAX_BYTES == TABLE_BUFFER_BYTES);

// Puts a CH1 list, which arrives in ascending position order, into readout
// order: rows descending, each row's entries kept in their ascending column
// order. The list is copied to scratch and its row groups copied back from
// the last one on, so the result depends on the list alone.
void putInReadoutOrder(uint32_t count, DefectEntry* list, DefectEntry* scratch)
{
    std::copy(list, list + count, scratch);
    uint32_t out = 0;
    uint32_t end = count;
    while (end > 0) {
        uint32_t start = end - 1;
        while (start > 0 && rowOf(scratch[start - 1]) == rowOf(scratch[end - 1]))
            --start;
        std::copy(scratch + start, scratch + end, list + out);
        out += end - start;
        end = start;
    }
}

} // namespace

// The lists of lists.room come in section order: CH0 field 1, CH1 field 1,
// CH0 field 2, CH1 field 2.
ResultCode DefectAdjuster::splitDefectList(uint32_t count, const DefectEntry* list, ChannelFieldLists& lists)
{
    lists.counts = {};
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t section = DefectTableCodec::sectionOfRow(rowOf(list[i]));
        lists.room[section][lists.counts[section]++] = list[i];
    }
    putInReadoutOrder(lists.counts[1], lists.room[1].data(), scratchList_.data());
    putInReadoutOrder(lists.counts[3], lists.room[3].data(), scratchList_.data());
    return RESULT_OK;
}

ResultCode DefectAdjuster::writeDefectTable(const DefectTableCodec::SectionLists& lists, uint8_t* table)
{
    // A list whose table would not fit the buffer is refused before a byte is
    // encoded; nothing reaches the camera.
    RecordedCompensation::Table& recorded = record_.tables.emplace_back();
    for (uint32_t k = 0; k < DefectTableCodec::SECTION_COUNT; ++k)
        recorded.sectionCounts[k] = static_cast<uint32_t>(lists[k].size());
    const uint64_t length = DefectTableCodec::tableBytes(lists);
    if (length > TABLE_BUFFER_BYTES) {
        recorded.result = RESULT_COUNT_OVER_ERROR;
        return recorded.result;
    }
    DefectTableCodec::encodeTable(lists, table);
    recorded.bytes.assign(table, table + length);
    recorded.result = sendDefectTable(table, static_cast<uint32_t>(length));
    return recorded.result;
}

ResultCode DefectAdjuster::sendDefectTable(uint8_t* table, uint32_t bytes)
{
    CameraLink* link = state_.cameraLink.get();
    if (!link || !link->transferCameraMemory(RAM_CONFIG_AREA, false, RAM_CONFIG_TABLE_ADDRESS, bytes, table))
        return RESULT_RAM_CONFIG_WRITE_ERROR;
    sleepMs(100);
    if (!link->transferCameraMemory(DefectTableCodec::CAMERA_TABLE_AREA, false, DefectTableCodec::CAMERA_TABLE_ADDRESS,
                                    bytes, table))
        return RESULT_DEFECT_PIXEL_WRITE_ERROR;
    sleepMs(100);
    if (!link->setCcdPower(true))
        return RESULT_CCD_POWER_ON_ERROR;
    sleepMs(300);
    if (!link->flashUpdate(FLASH_RAM_CONFIG))
        return RESULT_FLASH_UPDATE_ERROR;
    sleepMs(300);
    if (!link->setCcdPower(false))
        return RESULT_CCD_POWER_OFF_ERROR;
    sleepMs(100);
    return RESULT_OK;
}

} // namespace pixadj
