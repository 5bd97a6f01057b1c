#include "defect/DefectAdjuster.h"

#include <array>
#include <cstdio>
#include <string>

#include "camera/AdjustmentState.h"
#include "camera/CameraLink.h"
#include "defect/DefectTableCodec.h"
#include "platform/Clock.h"

namespace pixadj {

namespace {

// The log line that says why the camera's table is refused, before its 135.
std::string sectionPastLine(const DefectTableCodec::Header& header, uint32_t section)
{
    char line[160];
    std::snprintf(
        line, sizeof line, " Camera defect table refused: section %u (offset %u, words %u) reaches past %u bytes\r\n",
        static_cast<unsigned>(section), static_cast<unsigned>(header.offset[section]),
        static_cast<unsigned>(header.words[section]), static_cast<unsigned>(DefectTableCodec::TABLE_MAX_BYTES));
    return line;
}

std::string outsideFrameLine(const DefectTableCodec::Header& header, const DefectTableCodec::Entry& entry)
{
    const uint32_t address = DefectTableCodec::CAMERA_TABLE_ADDRESS +
                             DefectTableCodec::sectionStart(header, entry.section) + 2 * entry.wordIndex;
    char line[160];
    std::snprintf(line, sizeof line,
                  " Camera defect table refused: section %u word %u (%04X at address %u) is column %u of row %u, "
                  "outside the frame\r\n",
                  static_cast<unsigned>(entry.section), static_cast<unsigned>(entry.wordIndex),
                  static_cast<unsigned>(entry.word), static_cast<unsigned>(address),
                  static_cast<unsigned>(entry.column), static_cast<unsigned>(entry.row));
    return line;
}

} // namespace

// Reads the camera's table back into list. The table is the camera's and is
// not trusted: a header whose sections reach past the largest table the
// module writes, or a column word whose entry lies outside the frame, fails
// the read with 135 rather than carry a wrong position into the new table,
// and one log line says which section and word; a row marker alone only
// sets the row. More column words than the list holds end the read with
// 18002. Only the positions are written; the other fields keep what the list
// held (zero in a fresh list).
ResultCode DefectAdjuster::readCameraDefectTable(uint32_t& count, DefectEntry* list)
{
    CameraLink* link = state_.cameraLink.get();
    std::array<uint8_t, DefectTableCodec::HEADER_BYTES> headerBytes{};
    if (!link ||
        !link->transferCameraMemory(DefectTableCodec::CAMERA_TABLE_AREA, true, DefectTableCodec::CAMERA_TABLE_ADDRESS,
                                    DefectTableCodec::HEADER_BYTES, headerBytes.data()))
        return RESULT_DEFECT_PIXEL_READ_ERROR;
    sleepMs(10);

    const DefectTableCodec::Header header = DefectTableCodec::decodeHeader(headerBytes.data());
    for (uint32_t k = 0; k < DefectTableCodec::SECTION_COUNT; ++k) {
        if (DefectTableCodec::sectionEndBytes(header, k) > DefectTableCodec::TABLE_MAX_BYTES) {
            publishLog(sectionPastLine(header, k));
            return RESULT_DEFECT_PIXEL_READ_ERROR;
        }
    }

    // A section of no words needs no work space and is not read.
    std::array<ZeroBlock<uint8_t>, DefectTableCodec::SECTION_COUNT> sections;
    for (uint32_t k = 0; k < DefectTableCodec::SECTION_COUNT; ++k) {
        if (header.words[k] != 0 && !sections[k].allocate(static_cast<uint64_t>(2u * header.words[k])))
            return RESULT_PC_MEMORY_ERROR;
    }

    const uint32_t capacity = listCapacity();
    uint32_t entries = 0;
    bool full = false;
    const DefectTableCodec::EntrySink record = [&](const DefectTableCodec::Entry& entry) {
        if (entries >= capacity) {
            full = true;
            return false;
        }
        list[entries++].position = entry.row * PIXELS_PER_LINE + entry.column;
        return true;
    };

    uint16_t row = 0;
    for (uint32_t k = 0; k < DefectTableCodec::SECTION_COUNT; ++k) {
        if (header.words[k] == 0)
            continue;
        if (!link->transferCameraMemory(DefectTableCodec::CAMERA_TABLE_AREA, true,
                                        DefectTableCodec::CAMERA_TABLE_ADDRESS +
                                            DefectTableCodec::sectionStart(header, k),
                                        static_cast<uint32_t>(sections[k].bytes()), sections[k].data()))
            return RESULT_DEFECT_PIXEL_READ_ERROR;
        DefectTableCodec::Entry outside;
        const DefectTableCodec::SectionEnd end = DefectTableCodec::decodeSection(
            k, std::span<const uint8_t>(sections[k].data(), sections[k].bytes()), row, record, &outside);
        if (end == DefectTableCodec::SectionEnd::OutsideFrame) {
            publishLog(outsideFrameLine(header, outside));
            return RESULT_DEFECT_PIXEL_READ_ERROR;
        }
        if (full)
            return RESULT_DARK_COUNT_OVER_ERROR;
    }
    count = entries;
    return RESULT_OK;
}

} // namespace pixadj
