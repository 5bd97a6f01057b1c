#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "defect/DefectEntry.h"

namespace pixadj {

// The camera's defect table: a 24-byte header of four (offset, words) pairs
// counted in 16-bit words, the marker "00" and six reserved bytes, then four
// sections (CH0 field 1, CH1 field 1, CH0 field 2, CH1 field 2), each a run of
// row markers (0x8000 | readout line), column words (column + 26 with 0x4000
// for DEFECT_FLAG_LEFT and 0x2000 for DEFECT_FLAG_RIGHT) and an end word.
// Every multi-byte value is big-endian. Writing and reading both go through
// here: the engine encodes, the read-back and the `pixadj table` command decode.
class DefectTableCodec {
public:
    static constexpr uint32_t SECTION_COUNT = 4;
    static constexpr uint32_t HEADER_BYTES = 24;
    static constexpr uint16_t ROW_MARKER = 0x8000;
    static constexpr uint16_t END_WORD = 0xE000;
    static constexpr uint16_t COLUMN_OFFSET = 26;
    static constexpr uint16_t LINE_MASK = 0x1FFF;
    static constexpr uint16_t LEFT_BIT = 0x4000;
    static constexpr uint16_t RIGHT_BIT = 0x2000;
    static constexpr uint8_t MARKER_BYTE = 0x30;
    // The first row of CH1; rows before it belong to CH0.
    static constexpr uint32_t CH1_FIRST_ROW = 1308;
    // Where the camera keeps the table it corrects from: memory area 3 from
    // address 0. The engine's table buffer bounds every table the module
    // writes, and so every table it accepts back.
    static constexpr uint8_t CAMERA_TABLE_AREA = 3;
    static constexpr uint32_t CAMERA_TABLE_ADDRESS = 0;
    static constexpr uint32_t TABLE_MAX_BYTES = 55384;

    // The four lists in section order.
    using SectionLists = std::array<std::span<const DefectEntry>, SECTION_COUNT>;

    // The header's eight words.
    struct Header {
        std::array<uint16_t, SECTION_COUNT> offset{};
        std::array<uint16_t, SECTION_COUNT> words{};
    };

    // One column word as decoded: its section, the current row, the column
    // and the flag bits it carries; the word itself and its index within
    // the section.
    struct Entry {
        uint32_t section = 0;
        uint32_t row = 0;
        uint32_t column = 0;
        uint8_t flags = 0;
        uint32_t wordIndex = 0;
        uint16_t word = 0;
    };

    enum class SectionEnd {
        Complete,     // end word reached, or every word read
        OutsideFrame, // a column word's entry lies outside the 3904 x 2616 frame
        Stopped,      // the sink refused an entry
    };

    // Receives each decoded entry; false stops the decoding.
    using EntrySink = std::function<bool(const Entry&)>;

    // Section (0..3) of the list that a row belongs to.
    static uint32_t sectionOfRow(uint32_t row);

    // Line of a row within its channel; rows 2k and 2k + 1 share a line.
    static uint16_t readoutLine(uint32_t row);

    // The row that line t of a section stands for, in 16-bit arithmetic as the
    // camera's reader takes it (a line below the first gives a wrapped value).
    static uint16_t sectionRow(uint32_t section, uint16_t line);

    // Words that a list takes in its section: 1 when empty, else the entries,
    // one row marker per distinct row, and the end word.
    static uint64_t sectionWordCount(std::span<const DefectEntry> list);

    // The header the four lists give; its word counts are those of
    // sectionWordCount and must each fit 16 bits (see tableBytes).
    static Header makeHeader(const SectionLists& lists);

    // The extent of the table the four lists give, in bytes: 24 + 2 x (o3 + w3).
    // Computed without wrapping, so that a list too long for any buffer shows.
    static uint64_t tableBytes(const SectionLists& lists);

    // Bytes 0..23 of the table from the four lists.
    static void encodeTableHeader(const SectionLists& lists, uint8_t* table);

    // The words of one section, written from `section` on.
    static void encodeSection(std::span<const DefectEntry> list, uint8_t* section);

    // Encodes the whole table: header, the sections at their offsets, zero
    // padding between them. The caller has checked tableBytes against the room.
    static void encodeTable(const SectionLists& lists, uint8_t* table);

    static Header decodeHeader(const uint8_t* header);

    // First byte of a section, and the extent 24 + 2 x (o3 + w3).
    static uint32_t sectionStart(const Header& header, uint32_t section);
    static uint32_t extentBytes(const Header& header);

    // The byte just past a section, 24 + 2 x (offset + words), without wrapping.
    static uint64_t sectionEndBytes(const Header& header, uint32_t section);

    // True when every section lies within the first `limitBytes` bytes.
    static bool sectionsWithin(const Header& header, uint64_t limitBytes);

    // Decodes the fetched words of one section. `row` is the current row: it
    // comes in from the section before and goes on to the next. A row marker
    // only sets it, wherever it points; a column word whose entry lies
    // outside the frame ends the decoding, and that entry is kept in
    // `outside` when one is given. Never reads past `words`.
    static SectionEnd decodeSection(uint32_t section, std::span<const uint8_t> words, uint16_t& row,
                                    const EntrySink& sink, Entry* outside = nullptr);

    static uint16_t wordAt(const uint8_t* bytes, std::size_t wordIndex);
};

} // namespace pixadj
