/*
 * Builds the binary defect table from a list of entries and reads positions back out of it.
 * splitDefectList deals the entries into four lists by sensor half and row parity, encodeTable
 * turns each list into a section of 16-bit words behind a 24-byte header, and readTable reverses
 * the line and column coding. The section index ties the steps together, since it selects the
 * formula that recovers a row from its line number.
 */
#include "reference/ReferenceTable.h"

#include <utility>

namespace pixadj::reference {

namespace {

uint32_t lineOf(const DefectEntry& entry)
{
    return entry.position / PIXELS_PER_LINE;
}

uint32_t columnOf(const DefectEntry& entry)
{
    return entry.position % PIXELS_PER_LINE;
}

// Higher rows come first because readoutLine falls as the row rises in the upper range, so the
// sorted sections list their line numbers in rising order.
bool readsBefore(const DefectEntry& a, const DefectEntry& b)
{
    if (lineOf(a) != lineOf(b))
        return lineOf(a) > lineOf(b);
    return columnOf(a) < columnOf(b);
}

void pushWord(std::vector<uint16_t>& words, uint32_t word)
{
    words.push_back(static_cast<uint16_t>(word));
}

// Writes a line word with bit 15 set whenever the line changes, then one column word per entry.
// Column 10 with flag 0x01 becomes 36 with bit 14 set, 0x4024. An empty list still gives the end
// word 0xE000.
std::vector<uint16_t> sectionWords(const std::vector<DefectEntry>& list)
{
    std::vector<uint16_t> words;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i == 0 || lineOf(list[i]) != lineOf(list[i - 1]))
            pushWord(words, 0x8000u | ReferenceTable::readoutLine(lineOf(list[i])));
        uint32_t word = columnOf(list[i]) + 26;
        if (list[i].flags & 0x01)
            word |= 0x4000;
        if (list[i].flags & 0x02)
            word |= 0x2000;
        pushWord(words, word);
    }
    pushWord(words, 0xE000);
    return words;
}

// Reads the high byte first; at() throws std::out_of_range if the table is too short.
uint16_t wordAt(const std::vector<uint8_t>& bytes, std::size_t at)
{
    return static_cast<uint16_t>(bytes.at(at) << 8 | bytes.at(at + 1));
}

} // namespace

ReferenceTable::Lists ReferenceTable::splitDefectList(const DefectEntry* list, uint32_t count)
{
    Lists lists;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t row = lineOf(list[i]);
        if (row <= 1307 && row % 2 == 0)
            lists[0].push_back(list[i]);
        else if (row >= 1308 && row % 2 == 0)
            lists[1].push_back(list[i]);
        else if (row <= 1307)
            lists[2].push_back(list[i]);
        else
            lists[3].push_back(list[i]);
    }
    // Only these two lists are sorted; the other two keep the order of the input.
    for (std::vector<DefectEntry>* ch1 : {&lists[1], &lists[3]}) {
        std::vector<DefectEntry>& l = *ch1;
        // Written as pass + 1 < size because size - 1 would wrap around for an empty list.
        for (std::size_t pass = 0; pass + 1 < l.size(); ++pass) {
            for (std::size_t i = 0; i + 1 < l.size() - pass; ++i) {
                if (readsBefore(l[i + 1], l[i]))
                    std::swap(l[i], l[i + 1]);
            }
        }
    }
    return lists;
}

// Numbers run inward from both ends of the frame: rows 0, 1, 2614 and 2615 all give 43, rows 1307
// and 1308 both give 696.
uint16_t ReferenceTable::readoutLine(uint32_t row)
{
    if (row <= 1307)
        return static_cast<uint16_t>((row + 84) / 2 + 1);
    return static_cast<uint16_t>((2698 - row) / 2 + 1 + row % 2);
}

std::vector<uint8_t> ReferenceTable::encodeTable(const Lists& lists)
{
    std::array<std::vector<uint16_t>, 4> sections;
    for (int k = 0; k < 4; ++k)
        sections[k] = sectionWords(lists[k]);
    std::array<uint32_t, 4> offsets{};
    // Offsets count words from byte 24 and are rounded up to a multiple of 4, so a first section
    // of 5 words puts the second at 8.
    for (int k = 1; k < 4; ++k)
        offsets[k] = offsets[k - 1] + (sections[k - 1].size() + 3) / 4 * 4;

    // The last section is not padded. Four empty lists have offsets 0, 4, 8 and 12 and a table of
    // 24 + 2 * 13 = 50 bytes.
    const std::size_t length = 24 + 2 * (offsets[3] + sections[3].size());
    std::vector<uint8_t> table(length, 0);
    for (std::size_t k = 0; k < 4; ++k) {
        table[4 * k] = static_cast<uint8_t>(offsets[k] >> 8);
        table[4 * k + 1] = static_cast<uint8_t>(offsets[k]);
        table[4 * k + 2] = static_cast<uint8_t>(sections[k].size() >> 8);
        table[4 * k + 3] = static_cast<uint8_t>(sections[k].size());
        for (std::size_t w = 0; w < sections[k].size(); ++w) {
            table[24 + 2 * (offsets[k] + w)] = static_cast<uint8_t>(sections[k][w] >> 8);
            table[24 + 2 * (offsets[k] + w) + 1] = static_cast<uint8_t>(sections[k][w]);
        }
    }
    table[16] = 0x30;
    table[17] = 0x30;
    return table;
}

std::vector<uint32_t> ReferenceTable::readTable(const std::vector<uint8_t>& table)
{
    std::vector<uint32_t> positions;
    uint16_t row = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const uint16_t offset = wordAt(table, 4 * k);
        const uint16_t words = wordAt(table, 4 * k + 2);
        for (uint16_t index = 0; index < words; ++index) {
            const uint16_t word = wordAt(table, 24 + 2 * (offset + index));
            // Must come before the line test, since the end word has bit 15 set as well.
            if (word == 0xE000)
                break;
            if (word & 0x8000) {
                const uint16_t t = word & 0x1FFF;
                const uint16_t rows[4] = {static_cast<uint16_t>(2 * t - 86), static_cast<uint16_t>(2700 - 2 * t),
                                          static_cast<uint16_t>(2 * t - 85), static_cast<uint16_t>(2701 - 2 * t)};
                row = rows[k];
            } else {
                // The mask drops the two flag bits, so 0x4024 gives 36 - 26 = column 10.
                const uint16_t column = static_cast<uint16_t>((word & 0x1FFF) - 26);
                positions.push_back(column + uint32_t{row} * PIXELS_PER_LINE);
            }
        }
    }
    return positions;
}

} // namespace pixadj::reference
