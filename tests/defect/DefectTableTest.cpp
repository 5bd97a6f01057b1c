/*
 * Follows a defect list through its whole path: split into four sections by row parity and frame
 * half, encoded to bytes, decoded again and written to a simulated camera. Expected results come
 * from literal tables and from ReferenceTable, a second implementation. The tests of a suite share
 * one engine, whose lists and table buffer are reused, so a result has to be used or copied before
 * the next split. Entries in a section follow ascending readout lines, which makes the rows
 * descend in sections 1 and 3.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "defect/DefectAdjuster.h"
#include "defect/DefectTableCodec.h"
#include "reference/ReferenceTable.h"
#include "support/CaseName.h"
#include "support/FakeClock.h"
#include "support/HexBytes.h"
#include "support/LinkedCamera.h"
#include "support/TestEngine.h"
#include "support/WithCase.h"

namespace pixadj {
namespace {

using reference::ReferenceTable;
using test::bytesOf;

struct Pixel {
    uint32_t row;
    uint32_t column;
    uint8_t flags = 0;
};

// The position is the pixel's row-major index. Fields not given here stay zero, so that entries
// can be compared bytewise.
DefectEntry entryAt(uint32_t row, uint32_t column, uint8_t flags = 0)
{
    DefectEntry entry{};
    entry.position = row * PIXELS_PER_LINE + column;
    entry.flags = flags;
    return entry;
}

// Whole 12-byte records, fields and unused bytes alike.
bool sameEntries(const DefectEntry* a, const DefectEntry* b, std::size_t n)
{
    // data() of an empty vector may be null, which memcmp must not be given even for length zero.
    return n == 0 || std::memcmp(a, b, n * sizeof(DefectEntry)) == 0;
}

std::vector<DefectEntry> listOf(const std::vector<Pixel>& pixels)
{
    std::vector<DefectEntry> list;
    list.reserve(pixels.size());
    for (const Pixel& pixel : pixels)
        list.push_back(entryAt(pixel.row, pixel.column, pixel.flags));
    return list;
}

std::string hexOf(const uint8_t* bytes, std::size_t size)
{
    std::string text;
    char digits[4];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(digits, sizeof digits, "%02X ", bytes[i]);
        text += digits;
    }
    return text;
}

// Fills buffers before encoding. Padding that the encoder failed to write, or a byte written where
// none belongs, then shows up as a difference.
constexpr uint8_t UNTOUCHED = 0xA5;

// The engine is built once per suite, not per test, and DefectTableCameraStep counts as a suite of
// its own. No test may rely on what another left in the engine's buffers.
class DefectTableTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { engine_ = std::make_unique<test::TestEngine>(30000); }
    static void TearDownTestSuite() { engine_.reset(); }

    static DefectAdjuster& engine() { return engine_->engine(); }

    // The list split into the engine's four channel/field lists.
    static ChannelFieldLists split(const std::vector<DefectEntry>& list)
    {
        ChannelFieldLists lists = engine().channelFieldLists();
        // ASSERT_EQ cannot be used in a function that returns a value, so a failed split is
        // reported and the test goes on.
        EXPECT_EQ(engine().splitDefectList(static_cast<uint32_t>(list.size()), list.data(), lists), 1);
        return lists;
    }

    static std::unique_ptr<test::TestEngine> engine_;
};

std::unique_ptr<test::TestEngine> DefectTableTest::engine_;

// A table starts with 24 bytes that give, for each section, its start in 16-bit words after these
// bytes and its length in words. Sections are padded with zeros to a multiple of 8 bytes, except
// the last: the worked example takes 24 + 8 + 8 + 8 + 10 = 58 bytes.
struct TableCase {
    const char* name;
    std::vector<Pixel> list; // validated: ascending positions, flags assigned
    const char* table;       // the L bytes of the table
};

const std::vector<TableCase> tableCases = {
    {"worked example",
     {{10, 100, 2}, {10, 102, 1}, {11, 3899, 2}, {2000, 5}, {2001, 7}, {2003, 7}},
     "00 00 00 04 00 04 00 03 00 08 00 03 00 0C 00 05 30 30 00 00 00 00 00 00 "
     "80 30 20 7E 40 80 E0 00 "
     "81 5E 00 1F E0 00 00 00 "
     "80 30 2F 55 E0 00 00 00 "
     "81 5D 00 21 81 5E 00 21 E0 00"},
    {"four empty lists",
     {},
     "00 00 00 01 00 04 00 01 00 08 00 01 00 0C 00 01 30 30 00 00 00 00 00 00 "
     "E0 00 00 00 00 00 00 00 E0 00 00 00 00 00 00 00 E0 00 00 00 00 00 00 00 E0 00"},
    {"row 0 is line 43 of section 0",
     {{0, 0}},
     "00 00 00 03 00 04 00 01 00 08 00 01 00 0C 00 01 30 30 00 00 00 00 00 00 "
     "80 2B 00 1A E0 00 00 00 E0 00 00 00 00 00 00 00 E0 00 00 00 00 00 00 00 E0 00"},
    {"row 1307 is line 696 of section 2",
     {{1307, 0}},
     "00 00 00 01 00 04 00 01 00 08 00 03 00 0C 00 01 30 30 00 00 00 00 00 00 "
     "E0 00 00 00 00 00 00 00 E0 00 00 00 00 00 00 00 82 B8 00 1A E0 00 00 00 E0 00"},
    {"row 1308 is line 696 of section 1",
     {{1308, 0}},
     "00 00 00 01 00 04 00 03 00 08 00 01 00 0C 00 01 30 30 00 00 00 00 00 00 "
     "E0 00 00 00 00 00 00 00 82 B8 00 1A E0 00 00 00 E0 00 00 00 00 00 00 00 E0 00"},
    {"row 2615 is line 43 of section 3",
     {{2615, 0}},
     "00 00 00 01 00 04 00 01 00 08 00 01 00 0C 00 03 30 30 00 00 00 00 00 00 "
     "E0 00 00 00 00 00 00 00 E0 00 00 00 00 00 00 00 E0 00 00 00 00 00 00 00 80 2B 00 1A E0 00"},
    {"CH1 rows descending, columns ascending within a row",
     {{1310, 19}, {1312, 13}, {1312, 18}, {1314, 11}},
     "00 00 00 01 00 04 00 08 00 0C 00 01 00 10 00 01 30 30 00 00 00 00 00 00 "
     "E0 00 00 00 00 00 00 00 "
     "82 B5 00 25 82 B6 00 27 00 2C 82 B7 00 2D E0 00 "
     "E0 00 00 00 00 00 00 00 E0 00"},
    {"flags 3 set both column bits",
     {{10, 100, 3}},
     "00 00 00 03 00 04 00 01 00 08 00 01 00 0C 00 01 30 30 00 00 00 00 00 00 "
     "80 30 60 7E E0 00 00 00 E0 00 00 00 00 00 00 00 E0 00 00 00 00 00 00 00 E0 00"},
};

TEST_F(DefectTableTest, EncodesTablesByteForByte)
{
    for (const TableCase& c : tableCases) {
        SCOPED_TRACE(c.name);
        const std::vector<DefectEntry> list = listOf(c.list);
        const std::vector<uint8_t> expected = bytesOf(c.table);
        const DefectTableCodec::SectionLists sections = split(list).held();

        std::vector<uint8_t> table(TABLE_BUFFER_BYTES, UNTOUCHED);
        // Asserted before encoding, because the comparisons below index the table by this size.
        ASSERT_EQ(DefectTableCodec::tableBytes(sections), expected.size());
        DefectTableCodec::encodeTable(sections, table.data());
        EXPECT_EQ(hexOf(table.data(), expected.size()), hexOf(expected.data(), expected.size()));
        EXPECT_EQ(table[expected.size()], UNTOUCHED) << "nothing is written after the table";

        const std::vector<uint8_t> byReference = ReferenceTable::encodeTable(
            ReferenceTable::splitDefectList(list.data(), static_cast<uint32_t>(list.size())));
        EXPECT_EQ(hexOf(byReference.data(), byReference.size()), hexOf(expected.data(), expected.size()));
    }
}

// The eight rows are the first and last of each section. Below row 1308, even rows are section 0
// and odd rows section 2, with lines rising from 43 to 696; from 1308 on they are sections 1 and
// 3, with lines falling back to 43. Row 2000 gives 696 - (2000 - 1308) / 2 = 350.
TEST_F(DefectTableTest, ReadoutLinesAndTheirRowsOverTheWholeFrame)
{
    const struct {
        uint32_t row;
        uint16_t line;
        uint32_t section;
    } lines[] = {{0, 43, 0},     {1, 43, 2},     {1306, 696, 0}, {1307, 696, 2},
                 {1308, 696, 1}, {1309, 696, 3}, {2614, 43, 1},  {2615, 43, 3}};
    for (const auto& line : lines) {
        SCOPED_TRACE(line.row);
        EXPECT_EQ(DefectTableCodec::readoutLine(line.row), line.line);
        EXPECT_EQ(DefectTableCodec::sectionOfRow(line.row), line.section);
    }
    for (uint32_t row = 0; row < SENSOR_LINES; ++row) {
        SCOPED_TRACE(row);
        const uint16_t line = DefectTableCodec::readoutLine(row);
        ASSERT_EQ(line, ReferenceTable::readoutLine(row));
        ASSERT_EQ(DefectTableCodec::sectionRow(DefectTableCodec::sectionOfRow(row), line), row);
    }
    // A line below the first gives a row that wraps in 16 bits.
    EXPECT_EQ(DefectTableCodec::sectionRow(0, 42), 0xFFFE);
}

// Section 1 reverses its rows but keeps the columns of a row ascending, so row 1312 still has 13
// before 18. The odd rows of the second list belong to section 3 and must not disturb this.
TEST_F(DefectTableTest, Ch1OrderDependsOnlyOnTheListReordered)
{
    const std::vector<DefectEntry> field1 = listOf({{1310, 19}, {1312, 13}, {1312, 18}, {1314, 11}});
    const std::vector<DefectEntry> withField2 = listOf(
        {{1309, 4}, {1310, 19}, {1311, 8}, {1312, 13}, {1312, 18}, {1313, 1}, {1313, 2}, {1314, 11}, {2615, 3900}});
    std::vector<std::vector<DefectEntry>> results;
    // Before each, a longer CH1 list leaves the engine's scratch list full of
    // other entries.
    const std::vector<DefectEntry> other =
        listOf({{1308, 30}, {1309, 31}, {1320, 32}, {1400, 33}, {2000, 34}, {2001, 35}, {2002, 36}, {2600, 37}});
    for (const std::vector<DefectEntry>* list : {&field1, &withField2}) {
        (void)split(other);
        const ChannelFieldLists lists = split(*list);
        ASSERT_EQ(lists.counts[1], 4u);
        // Copied out, since the next split reuses the engine's list.
        results.emplace_back(lists.room[1].data(), lists.room[1].data() + 4);
    }
    const std::vector<DefectEntry> expected = listOf({{1314, 11}, {1312, 13}, {1312, 18}, {1310, 19}});
    for (const std::vector<DefectEntry>& result : results)
        EXPECT_TRUE(sameEntries(result.data(), expected.data(), 4));
}

// Validated lists: ascending distinct positions anywhere in the frame, many
// sharing rows, with arbitrary flags and fields.
std::vector<DefectEntry> randomValidatedList(std::mt19937& rng, std::size_t n)
{
    std::uniform_int_distribution<uint32_t> anyRow(0, SENSOR_LINES - 1);
    std::uniform_int_distribution<uint32_t> anyColumn(0, PIXELS_PER_LINE - 1);
    std::uniform_int_distribution<uint32_t> byte(0, 255);
    // Few rows for many entries: n = 300 draws 76 rows, so that line words are followed by several
    // columns.
    std::vector<uint32_t> rows(1 + n / 4);
    for (uint32_t& row : rows)
        row = anyRow(rng);
    std::uniform_int_distribution<std::size_t> anyOfRows(0, rows.size() - 1);
    // The set drops repeated positions and iterates in ascending order, the two properties a
    // validated list must have.
    std::set<uint32_t> positions;
    while (positions.size() < n)
        positions.insert(rows[anyOfRows(rng)] * PIXELS_PER_LINE + anyColumn(rng));
    std::vector<DefectEntry> list;
    for (uint32_t position : positions) {
        DefectEntry entry{};
        entry.position = position;
        entry.level = static_cast<uint16_t>(byte(rng) * 16);
        entry.reference = static_cast<uint16_t>(byte(rng));
        // Just the two bits a table word carries, so that the decoded flags can equal these.
        entry.flags = static_cast<uint8_t>(byte(rng) & 3);
        // A nonzero unused byte shows whether the split moves whole records and not single fields.
        entry.unused[1] = static_cast<uint8_t>(byte(rng));
        list.push_back(entry);
    }
    return list;
}

TEST_F(DefectTableTest, SplitAndEncodingMatchTheDefinedProcedures)
{
    std::mt19937 rng(77);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        // Ten of the 200 rounds take 4000 entries; the others are short and may be empty.
        const std::size_t n = round % 20 == 0 ? 4000 : std::uniform_int_distribution<std::size_t>(0, 300)(rng);
        const std::vector<DefectEntry> list = randomValidatedList(rng, n);

        const DefectTableCodec::SectionLists sections = split(list).held();
        const ReferenceTable::Lists expected = ReferenceTable::splitDefectList(list.data(), static_cast<uint32_t>(n));
        for (int k = 0; k < 4; ++k) {
            ASSERT_EQ(sections[k].size(), expected[k].size()) << k;
            ASSERT_TRUE(sameEntries(sections[k].data(), expected[k].data(), expected[k].size())) << k;
        }

        const std::vector<uint8_t> expectedTable = ReferenceTable::encodeTable(expected);
        std::vector<uint8_t> table(TABLE_BUFFER_BYTES, UNTOUCHED);
        ASSERT_EQ(DefectTableCodec::tableBytes(sections), expectedTable.size());
        DefectTableCodec::encodeTable(sections, table.data());
        ASSERT_TRUE(std::equal(expectedTable.begin(), expectedTable.end(), table.begin()));

        // Decoding gives back every entry, its row, column and flags, in table order.
        const DefectTableCodec::Header header = DefectTableCodec::decodeHeader(table.data());
        ASSERT_EQ(DefectTableCodec::extentBytes(header), expectedTable.size());
        std::vector<DefectTableCodec::Entry> decoded;
        uint16_t row = 0;
        for (uint32_t k = 0; k < 4; ++k) {
            // The header counts 16-bit words, hence two bytes for each. The span leaves out the
            // zero padding behind the section.
            const std::span<const uint8_t> words(table.data() + DefectTableCodec::sectionStart(header, k),
                                                 static_cast<std::size_t>(2u * header.words[k]));
            ASSERT_EQ(DefectTableCodec::decodeSection(k, words, row,
                                                      [&](const DefectTableCodec::Entry& entry) {
                                                          decoded.push_back(entry);
                                                          return true;
                                                      }),
                      DefectTableCodec::SectionEnd::Complete);
        }
        // The index runs on across the sections, so entries have to appear in table order, and its
        // final value shows that nothing extra was decoded.
        std::size_t at = 0;
        for (uint32_t k = 0; k < 4; ++k) {
            for (const DefectEntry& entry : expected[k]) {
                ASSERT_LT(at, decoded.size());
                EXPECT_EQ(decoded[at].section, k);
                EXPECT_EQ(decoded[at].row * PIXELS_PER_LINE + decoded[at].column, entry.position);
                EXPECT_EQ(decoded[at].flags, entry.flags);
                ++at;
            }
        }
        EXPECT_EQ(at, decoded.size());
    }
}

// Section 3 alone over all its 654 rows, with `entries` entries: the table
// grows by one word per entry.
std::vector<DefectEntry> section3List(uint32_t entries)
{
    // These lists reach the codec without a split, so the rows are already in section 3's order,
    // from 2615 down to 1309.
    std::vector<uint32_t> rows;
    for (uint32_t row = 2615; row >= 1309; row -= 2)
        rows.push_back(row);
    std::vector<DefectEntry> list;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // The first rows take the remainder: 27013 entries give 41 per row and one more in the
        // first 199. No row is left empty in the sizes used, so the count of line words stays at
        // 654.
        const uint32_t inRow = entries / rows.size() + (r < entries % rows.size() ? 1 : 0);
        for (uint32_t column = 0; column < inRow; ++column)
            list.push_back(entryAt(rows[r], column));
    }
    return list;
}

// Tests both sides of the exact limit. Each empty section takes 8 bytes, so 27013 entries need 24
// + 3 * 8 + 2 * (654 + 27013 + 1) = 55384 bytes and fill the buffer. One more entry needs two
// bytes more and is refused with 17002.
TEST_F(DefectTableTest, TableThatWouldNotFitIsRefusedBeforeEncoding)
{
    const struct {
        uint32_t entries;
        uint64_t bytes;
        ResultCode result; // 142: it fits, encoded, and no camera is linked
    } cases[] = {{27013, TABLE_BUFFER_BYTES, 142}, {27014, TABLE_BUFFER_BYTES + 2, 17002}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        const std::vector<DefectEntry> list = section3List(c.entries);
        const DefectTableCodec::SectionLists sections = {std::span<const DefectEntry>(), {}, {}, list};
        ASSERT_EQ(DefectTableCodec::tableBytes(sections), c.bytes);

        DefectAdjuster& e = engine();
        // A refusal has to come before the first byte is written, so the whole buffer is marked
        // and then searched for a change.
        std::fill_n(e.tableBuffer().data(), e.tableBuffer().size(), UNTOUCHED);
        EXPECT_EQ(e.writeDefectTable(sections, e.tableBuffer().data()), c.result);
        const bool untouched =
            std::all_of(e.tableBuffer().begin(), e.tableBuffer().end(), [](uint8_t b) { return b == UNTOUCHED; });
        EXPECT_EQ(untouched, c.result == 17002);
    }
}

struct CameraStepCase {
    const char* name;
    const char* fault; // a [[faults]] entry of the simulator's scenario
    ResultCode result;
    std::vector<uint32_t> operations;
    std::vector<uint32_t> waits;
    bool area5Written;
    bool area3Written;
};

// A failing operation is still listed, but the wait that follows a successful one is not: a failed
// defect table write gives two operations and one wait. The table goes to area 5 with 0xFD31 and
// then to area 3 with 0xFD19, so a failure of the second leaves it in area 5 alone.
const std::vector<CameraStepCase> cameraStepCases = {
    {"every step succeeds", "", 1, {0xFD31, 0xFD19, 0xFC41, 0xFC32, 0xFC42}, {100, 100, 300, 300, 100}, true, true},
    {"the RAM configuration write fails", "operation = 0xFD31\nresponse = 0x2002\n", 142, {0xFD31}, {}, false, false},
    {"the defect table write fails", "operation = 0xFD19\nstatus = 5\n", 134, {0xFD31, 0xFD19}, {100}, true, false},
    {"CCD power on fails",
     "operation = 0xFC41\nresponse = 0x2002\n",
     149,
     {0xFD31, 0xFD19, 0xFC41},
     {100, 100},
     true,
     true},
    {"the flash update fails",
     "operation = 0xFC32\nresponse = 0x2002\n",
     145,
     {0xFD31, 0xFD19, 0xFC41, 0xFC32},
     {100, 100, 300},
     true,
     true},
    {"CCD power off fails",
     "operation = 0xFC42\nstatus = 1\n",
     150,
     {0xFD31, 0xFD19, 0xFC41, 0xFC32, 0xFC42},
     {100, 100, 300, 300},
     true,
     true},
};

using DefectTableCameraStep = test::WithCase<DefectTableTest, CameraStepCase>;

TEST_P(DefectTableCameraStep, CameraStepsStopAtTheFirstFailureWithItsCode)
{
    const CameraStepCase& c = GetParam();
    // Taken by index, so the worked example must stay first in tableCases. Its 58 bytes are the
    // length read back below.
    const std::vector<DefectEntry> list = listOf(tableCases[0].list);
    const std::vector<uint8_t> expected = bytesOf(tableCases[0].table);
    test::FakeClock clock;
    test::LinkedCamera camera(*c.fault ? std::string("[[faults]]\n") + c.fault : std::string());
    const std::size_t before = camera.rig.trace().size();
    // Cleared after linking, so that the waits compared are those of the write alone.
    clock.clear();

    const ChannelFieldLists lists = split(list);
    EXPECT_EQ(engine().writeDefectTable(lists.held(), engine().tableBuffer().data()), c.result);

    std::vector<uint32_t> operations;
    for (const test::TraceLine& line : camera.rig.traceAfter(before)) {
        if (line.command == 5)
            operations.push_back(line.operation());
    }
    EXPECT_EQ(operations, c.operations);
    EXPECT_EQ(clock.waits(), c.waits);
    EXPECT_EQ(camera.read(5, 5144, 58) == expected, c.area5Written);
    EXPECT_EQ(camera.read(3, 0, 58) == expected, c.area3Written);
}

INSTANTIATE_TEST_SUITE_P(Steps, DefectTableCameraStep, ::testing::ValuesIn(cameraStepCases), test::CaseName());

// Four empty lists give a table of 24 + 3 * 8 + 2 = 50 bytes. The p field of each write begins
// with address and length, which shows that the table's own length is sent and not the size of the
// buffer.
TEST_F(DefectTableTest, TheTableGoesToBothAreasInItsLength)
{
    test::FakeClock clock;
    test::LinkedCamera camera;
    const std::size_t before = camera.rig.trace().size();
    DefectAdjuster& e = engine();
    ASSERT_EQ(e.writeDefectTable({}, e.tableBuffer().data()), 1);
    std::vector<std::string> writes;
    for (const test::TraceLine& line : camera.rig.traceAfter(before)) {
        if (line.operation() == 0xFD31 || line.operation() == 0xFD19)
            writes.push_back(line.field("p"));
    }
    EXPECT_EQ(writes, (std::vector<std::string>{"5144,50,0", "0,50,0"}));
    // The case of four empty lists must stay second in tableCases.
    EXPECT_EQ(camera.read(3, 0, 50), bytesOf(tableCases[1].table));
}

} // namespace
} // namespace pixadj
