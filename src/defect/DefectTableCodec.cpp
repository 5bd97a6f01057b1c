/*
 * Translates between four lists of defects and the big-endian word table that holds them. Writing
 * sizes the sections first, puts their places in the header, then reads that header back to
 * position each section, so sizing and encoding must split rows by the same test. Reading goes
 * from decodeHeader through the bounds checks to decodeSection, called section by section with one
 * row variable carried along. Offsets count 16-bit words from the end of the header, not bytes
 * from the start of the table.
 */
#include "defect/DefectTableCodec.h"

namespace pixadj {

namespace {

// The index counts words, not bytes: word 0x8123 at index 3 puts 0x81 in byte 6 and 0x23 in byte
// 7. wordAt is the inverse.
void putWord(uint8_t* bytes, std::size_t wordIndex, uint16_t word)
{
    bytes[2 * wordIndex] = static_cast<uint8_t>(word >> 8);
    bytes[2 * wordIndex + 1] = static_cast<uint8_t>(word & 0xFF);
}

// Integer division drops the remainder after 3 is added: 6 gives 8, while 8 stays 8.
uint64_t roundUpToFour(uint64_t words)
{
    return (words + 3) / 4 * 4;
}

} // namespace

uint16_t DefectTableCodec::wordAt(const uint8_t* bytes, std::size_t wordIndex)
{
    return static_cast<uint16_t>((bytes[2 * wordIndex] << 8) | bytes[2 * wordIndex + 1]);
}

// The field is the row's parity: row 1308 gives section 1, and row 1309 gives 1 * 2 + 1 = 3.
uint32_t DefectTableCodec::sectionOfRow(uint32_t row)
{
    const uint32_t channel = row >= CH1_FIRST_ROW ? 1 : 0;
    const uint32_t field = row % 2;
    return field * 2 + channel;
}

uint16_t DefectTableCodec::readoutLine(uint32_t row)
{
    // CH0 counts from the top of the sensor, CH1 from its bottom.
    if (row < CH1_FIRST_ROW)
        return static_cast<uint16_t>(row / 2 + 43);
    return static_cast<uint16_t>(1350 - row / 2);
}

uint16_t DefectTableCodec::sectionRow(uint32_t section, uint16_t line)
{
    const uint32_t twice = 2u * line;
    switch (section) {
    case 0:
        return static_cast<uint16_t>(twice - 86);
    case 1:
        return static_cast<uint16_t>(2700 - twice);
    case 2:
        return static_cast<uint16_t>(twice - 85);
    default:
        return static_cast<uint16_t>(2701 - twice);
    }
}

uint64_t DefectTableCodec::sectionWordCount(std::span<const DefectEntry> list)
{
    if (list.empty())
        return 1;
    uint64_t rows = 1;
    // Only neighbours are compared, so the entries of a row must stand together. Rows 10, 10, 12
    // take 3 entries + 2 markers + 1 end word = 6 words.
    for (std::size_t i = 1; i < list.size(); ++i) {
        if (rowOf(list[i]) != rowOf(list[i - 1]))
            ++rows;
    }
    return list.size() + rows + 1;
}

DefectTableCodec::Header DefectTableCodec::makeHeader(const SectionLists& lists)
{
    Header header;
    uint64_t offset = 0;
    for (uint32_t k = 0; k < SECTION_COUNT; ++k) {
        const uint64_t words = sectionWordCount(lists[k]);
        header.offset[k] = static_cast<uint16_t>(offset);
        header.words[k] = static_cast<uint16_t>(words);
        // The header keeps the unpadded word count, but the next section starts on a multiple of
        // four: counts 6, 1, 1, 9 give offsets 0, 8, 12, 16.
        offset += roundUpToFour(words);
    }
    return header;
}

uint64_t DefectTableCodec::tableBytes(const SectionLists& lists)
{
    uint64_t offset = 0;
    for (uint32_t k = 0; k + 1 < SECTION_COUNT; ++k)
        offset += roundUpToFour(sectionWordCount(lists[k]));
    // The last section is not rounded up because nothing follows it: counts 6, 1, 1, 9 give 24 + 2
    // * (16 + 9) = 74 bytes.
    return HEADER_BYTES + 2 * (offset + sectionWordCount(lists[SECTION_COUNT - 1]));
}

void DefectTableCodec::encodeTableHeader(const SectionLists& lists, uint8_t* table)
{
    const Header header = makeHeader(lists);
    for (std::size_t k = 0; k < SECTION_COUNT; ++k) {
        putWord(table, 2 * k, header.offset[k]);
        putWord(table, 2 * k + 1, header.words[k]);
    }
    table[16] = MARKER_BYTE;
    table[17] = MARKER_BYTE;
    for (uint32_t i = 18; i < HEADER_BYTES; ++i)
        table[i] = 0;
}

void DefectTableCodec::encodeSection(std::span<const DefectEntry> list, uint8_t* section)
{
    std::size_t word = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const uint32_t row = rowOf(list[i]);
        // Must stay the same test as in sectionWordCount, or the section would outgrow or fall
        // short of the size in the header.
        if (i == 0 || row != rowOf(list[i - 1]))
            putWord(section, word++, static_cast<uint16_t>(ROW_MARKER | readoutLine(row)));
        // The largest column gives 3903 + 26 = 3929, which fits in 13 bits and leaves the flag
        // bits free. Column 100 with the left flag becomes 0x407E.
        uint16_t columnWord = static_cast<uint16_t>(list[i].position % PIXELS_PER_LINE + COLUMN_OFFSET);
        if (list[i].flags & DEFECT_FLAG_LEFT)
            columnWord |= LEFT_BIT;
        if (list[i].flags & DEFECT_FLAG_RIGHT)
            columnWord |= RIGHT_BIT;
        putWord(section, word++, columnWord);
    }
    putWord(section, word, END_WORD);
}

void DefectTableCodec::encodeTable(const SectionLists& lists, uint8_t* table)
{
    encodeTableHeader(lists, table);
    // Each section starts where the header just written places it; the
    // padding words up to the next section are zero.
    const Header header = decodeHeader(table);
    for (uint32_t k = 0; k < SECTION_COUNT; ++k) {
        encodeSection(lists[k], table + sectionStart(header, k));
        // The last section has no following offset, so the padding loop would index past the
        // array.
        if (k + 1 == SECTION_COUNT)
            break;
        // With 6 words at offset 0 and the next section at 8, words 6 and 7 are cleared.
        for (uint32_t word = header.offset[k] + header.words[k]; word < header.offset[k + 1]; ++word)
            putWord(table + HEADER_BYTES, word, 0);
    }
}

DefectTableCodec::Header DefectTableCodec::decodeHeader(const uint8_t* header)
{
    Header decoded;
    for (std::size_t k = 0; k < SECTION_COUNT; ++k) {
        decoded.offset[k] = wordAt(header, 2 * k);
        decoded.words[k] = wordAt(header, 2 * k + 1);
    }
    return decoded;
}

uint32_t DefectTableCodec::sectionStart(const Header& header, uint32_t section)
{
    return HEADER_BYTES + 2u * header.offset[section];
}

uint32_t DefectTableCodec::extentBytes(const Header& header)
{
    return HEADER_BYTES + 2u * (uint32_t{header.offset[SECTION_COUNT - 1]} + header.words[SECTION_COUNT - 1]);
}

uint64_t DefectTableCodec::sectionEndBytes(const Header& header, uint32_t section)
{
    return HEADER_BYTES + 2 * (uint64_t{header.offset[section]} + header.words[section]);
}

// Each section is tested, since a header that was read in may place an earlier section beyond the
// last one, which extentBytes would not show.
bool DefectTableCodec::sectionsWithin(const Header& header, uint64_t limitBytes)
{
    for (uint32_t k = 0; k < SECTION_COUNT; ++k) {
        if (sectionEndBytes(header, k) > limitBytes)
            return false;
    }
    return true;
}

DefectTableCodec::SectionEnd DefectTableCodec::decodeSection(uint32_t section, std::span<const uint8_t> words,
                                                             uint16_t& row, const EntrySink& sink, Entry* outside)
{
    const std::size_t count = words.size() / 2;
    for (std::size_t i = 0; i < count; ++i) {
        const uint16_t word = wordAt(words.data(), i);
        if (word == END_WORD)
            return SectionEnd::Complete;
        // A row outside the frame is harmless until a column word lands on it.
        if (word & ROW_MARKER) {
            row = sectionRow(section, static_cast<uint16_t>(word & LINE_MASK));
            continue;
        }
        Entry entry;
        entry.section = section;
        entry.row = row;
        // A value below 26 wraps to a large column, 0 giving 65510, so the frame test below
        // catches it as well.
        entry.column = static_cast<uint16_t>((word & LINE_MASK) - COLUMN_OFFSET);
        entry.flags = static_cast<uint8_t>(((word & LEFT_BIT) ? DEFECT_FLAG_LEFT : 0) |
                                           ((word & RIGHT_BIT) ? DEFECT_FLAG_RIGHT : 0));
        entry.wordIndex = static_cast<uint32_t>(i);
        entry.word = word;
        if (entry.column >= PIXELS_PER_LINE || entry.row >= SENSOR_LINES) {
            if (outside)
                *outside = entry;
            return SectionEnd::OutsideFrame;
        }
        // The sink sees only entries inside the frame, as the test above returns first.
        if (!sink(entry))
            return SectionEnd::Stopped;
    }
    return SectionEnd::Complete;
}

} // namespace pixadj
