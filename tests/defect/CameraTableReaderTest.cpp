/*
 * Reads defect tables back from a simulated camera and compares positions, result code and log
 * with what the table bytes call for. The tables are hex text: a header of 24 bytes, holding an
 * offset and a word count for each of four sections, then the sections with their row markers,
 * column words and end words. A table of cases covers accepted and refused contents; further tests
 * check the sequence of transfers, failing transfers and tables built from random positions. The
 * engine and its log window are shared within a suite, so each read goes through readBack(), which
 * clears the list and the log first.
 */
#include <gtest/gtest.h>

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
#include "support/LogWindow.h"
#include "support/TestEngine.h"
#include "support/WithCase.h"

namespace pixadj {
namespace {

using reference::ReferenceTable;
using test::bytesOf;

constexpr uint32_t DETECT_MAX_COUNT = 100;
// 183 entries, the engine's own list capacity. This is the limit for a table, not
// DETECT_MAX_COUNT: 183 entries are read, 184 give 18002.
constexpr uint32_t LIST_CAPACITY = DETECT_MAX_COUNT + 83;
// No case expects this as its count, so a count left alone by a failed read can be told from one
// that was set to 0.
constexpr uint32_t COUNT_BEFORE = 7777;

uint32_t at(uint32_t row, uint32_t column)
{
    return row * PIXELS_PER_LINE + column;
}

// High byte first, as the table stores its words, and with a closing space so that words can be
// strung together: 26 gives "00 1A ".
std::string word(uint16_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02X %02X ", value >> 8, value & 0xFF);
    return text;
}

// A table of one section 0 that holds `entries` column words on line 48.
std::string section0Table(uint32_t entries)
{
    // A row marker goes before the entries and an end word after them. Five entries make 7 words;
    // sections start at multiples of four words, so next is 8, and the other three sections, one
    // end word each, start at 8, 12 and 16.
    const uint32_t words = entries + 2;
    std::string table = "00 00 " + word(static_cast<uint16_t>(words));
    const uint32_t next = (words + 3) / 4 * 4;
    for (uint32_t k = 1; k < 4; ++k)
        table += word(static_cast<uint16_t>(next + 4 * (k - 1))) + "00 01 ";
    // The last word, 8030, is the row marker. Section 0 decodes a row as 2 x value - 86, so 0x30 =
    // 48 gives row 10, the row used by section0Positions().
    table += "30 30 00 00 00 00 00 00 80 30 ";
    // A column word is 26 higher than its column: columns 0 and 1 become 001A and 001B.
    for (uint32_t column = 0; column < entries; ++column)
        table += word(static_cast<uint16_t>(column + 26));
    table += "E0 00 ";
    // Fills the gap up to the next section. These words belong to no section, since the word count
    // in the header ends before them.
    for (uint32_t pad = words; pad < next; ++pad)
        table += "00 00 ";
    for (uint32_t k = 1; k < 4; ++k)
        table += k < 3 ? "E0 00 00 00 00 00 00 00 " : "E0 00";
    return table;
}

std::vector<uint32_t> section0Positions(uint32_t entries)
{
    std::vector<uint32_t> positions;
    for (uint32_t column = 0; column < entries; ++column)
        positions.push_back(at(10, column));
    return positions;
}

// The engine outlives the single tests, while each test makes its own camera. The parameterised
// suite derives from this class and is a suite of its own, so it passes through set-up and
// tear-down separately, over the same static members.
class CameraTableReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { engine_ = std::make_unique<test::TestEngine>(DETECT_MAX_COUNT, &window_); }
    static void TearDownTestSuite() { engine_.reset(); }

    static DefectAdjuster& engine() { return engine_->engine(); }

    // Reads the camera's table into a fresh (zero) foundList; what the read
    // logged is in log().
    static ResultCode readBack(uint32_t& count)
    {
        DefectAdjuster& e = engine();
        // Without this, entries of an earlier read could stand in for ones the reader did not
        // write, and the outcome would depend on the order of the tests.
        std::memset(static_cast<void*>(e.foundList().data()), 0, e.foundList().size_bytes());
        window_.log.clear();
        return e.readCameraDefectTable(count, e.foundList().data());
    }
    static const std::string& log() { return window_.log; }

    static test::LogWindow window_;
    static std::unique_ptr<test::TestEngine> engine_;
};

test::LogWindow CameraTableReaderTest::window_;
std::unique_ptr<test::TestEngine> CameraTableReaderTest::engine_;

// One table and what reading it must give. The positions are in table order, section by section,
// not sorted.
struct ReadCase {
    const char* name;
    std::string table; // placed in area 3 from address 0
    ResultCode result;
    std::vector<uint32_t> positions; // when the result is 1
    // An end word placed further into the area.
    uint32_t endWordAt = 0;
    // The line that says why the table is refused; empty: nothing logged.
    std::string log = {};
};

// The leading space and the CR LF belong to the logged text and are compared with it.
std::string refused(const std::string& why)
{
    return " Camera defect table refused: " + why + "\r\n";
}

// How words decode, by the worked example: in section 0 the marker 8030 is row 2 x 48 - 86 = 10,
// and 207E is column 0x7E - 26 = 100, its high bits having no part in the position. Section 1
// counts rows backwards: 815E is 2700 - 2 x 350 = 2000. Sections 2 and 3 lie one row further, so
// there 8030 is row 11 and 815E is row 2001.
const std::vector<ReadCase>& readCases()
{
    // A section ends at byte 24 + 2 x (offset + words). Offset 0x6C1F = 27679 with one word gives
    // 55384, just the largest table; two words give 55386 and are refused. Negative rows and
    // columns appear in a refusal as 16-bit values: marker 802A is row -2, logged as 65534, and
    // column word 0019 is column -1, logged as 65535. A row carried into the next section stays
    // decoded: 10 remains 10 in section 1, where the marker 8030 itself would mean 2604.
    static const std::vector<ReadCase> cases = {
        {"the worked example, in table order",
         "00 00 00 04 00 04 00 03 00 08 00 03 00 0C 00 05 30 30 00 00 00 00 00 00 "
         "80 30 20 7E 40 80 E0 00 81 5E 00 1F E0 00 00 00 80 30 2F 55 E0 00 00 00 "
         "81 5D 00 21 81 5E 00 21 E0 00",
         1,
         {at(10, 100), at(10, 102), at(2000, 5), at(11, 3899), at(2003, 7), at(2001, 7)}},
        {"four empty sections",
         "00 00 00 01 00 04 00 01 00 08 00 01 00 0C 00 01 30 30 00 00 00 00 00 00 "
         "E0 00 00 00 00 00 00 00 E0 00 00 00 00 00 00 00 E0 00 00 00 00 00 00 00 E0 00",
         1,
         {}},
        {"five entries", section0Table(5), 1, section0Positions(5)},
        {"the row carries over into the next section",
         "00 00 00 02 00 04 00 02 00 08 00 01 00 0C 00 01 30 30 00 00 00 00 00 00 "
         "80 30 E0 00 00 00 00 00 00 1F E0 00 00 00 00 00 E0 00 00 00 00 00 00 00 E0 00",
         1,
         {at(10, 5)}},
        {"a column word before any row marker lies in row 0",
         "00 00 00 02 00 04 00 01 00 08 00 01 00 0C 00 01 30 30 00 00 00 00 00 00 "
         "00 1A E0 00 00 00 00 00 E0 00 00 00 00 00 00 00 E0 00 00 00 00 00 00 00 E0 00",
         1,
         {at(0, 0)}},
        {"a section without its end word is read no further than its words",
         "00 00 00 02 00 04 00 01 00 08 00 01 00 0C 00 01 30 30 00 00 00 00 00 00 "
         "80 30 00 7E 00 80 00 00 E0 00 00 00 00 00 00 00 E0 00 00 00 00 00 00 00 E0 00",
         1,
         {at(10, 100)}},
        {"as many entries as the list holds", section0Table(LIST_CAPACITY), 1, section0Positions(LIST_CAPACITY)},
        {"one entry more than the list holds", section0Table(LIST_CAPACITY + 1), 18002, {}},
        {"a section that ends at the largest table (sections 0 to 2 share one end word)",
         "00 00 00 01 00 00 00 01 00 00 00 01 6C 1F 00 01 30 30 00 00 00 00 00 00 E0 00",
         1,
         {},
         55382},
        {"a section one word past the largest table (sections 0 to 2 share one end word)",
         "00 00 00 01 00 00 00 01 00 00 00 01 6C 1F 00 02 30 30 00 00 00 00 00 00 E0 00",
         135,
         {},
         55382,
         refused("section 3 (offset 27679, words 2) reaches past 55384 bytes")},
        {"offsets past the end of the area",
         "00 00 00 01 00 04 00 01 00 08 00 01 FF FF 00 01 30 30 00 00 00 00 00 00 E0 00",
         135,
         {},
         0,
         refused("section 3 (offset 65535, words 1) reaches past 55384 bytes")},
        {"a word count past the end of the area",
         "00 00 FF FF 00 04 00 01 00 08 00 01 00 0C 00 01 30 30 00 00 00 00 00 00 E0 00",
         135,
         {},
         0,
         refused("section 0 (offset 0, words 65535) reaches past 55384 bytes")},
        // A row marker only sets the current row: one outside the frame
        // matters only when a column word lands on it.
        {"a row marker that decodes to a negative row, alone",
         "00 00 00 02 00 04 00 01 00 08 00 01 00 0C 00 01 30 30 00 00 00 00 00 00 "
         "80 2A E0 00 00 00 00 00 E0 00 00 00 00 00 00 00 E0 00 00 00 00 00 00 00 E0 00",
         1,
         {}},
        {"a row marker that decodes to a negative row, then a good one",
         "00 00 00 04 00 04 00 01 00 08 00 01 00 0C 00 01 30 30 00 00 00 00 00 00 "
         "80 2A 80 30 00 1A E0 00 E0 00 00 00 00 00 00 00 E0 00 00 00 00 00 00 00 E0 00",
         1,
         {at(10, 0)}},
        {"a row marker below the frame, then a good one",
         "00 00 00 01 00 04 00 04 00 08 00 01 00 0C 00 01 30 30 00 00 00 00 00 00 "
         "E0 00 00 00 00 00 00 00 80 00 81 5E 00 1F E0 00 E0 00 00 00 00 00 00 00 E0 00",
         1,
         {at(2000, 5)}},
        {"a column word on a row that decodes negative",
         "00 00 00 03 00 04 00 01 00 08 00 01 00 0C 00 01 30 30 00 00 00 00 00 00 "
         "80 2A 00 1A E0 00 00 00 E0 00 00 00 00 00 00 00 E0 00 00 00 00 00 00 00 E0 00",
         135,
         {},
         0,
         refused("section 0 word 1 (001A at address 26) is column 0 of row 65534, outside the frame")},
        {"a column word on a row below the frame",
         "00 00 00 01 00 04 00 03 00 08 00 01 00 0C 00 01 30 30 00 00 00 00 00 00 "
         "E0 00 00 00 00 00 00 00 80 00 00 1A E0 00 00 00 E0 00 00 00 00 00 00 00 E0 00",
         135,
         {},
         0,
         refused("section 1 word 1 (001A at address 34) is column 0 of row 2700, outside the frame")},
        {"a row outside the frame carried into the next section",
         "00 00 00 02 00 04 00 02 00 08 00 01 00 0C 00 01 30 30 00 00 00 00 00 00 "
         "80 2A E0 00 00 00 00 00 00 1A E0 00 00 00 00 00 E0 00 00 00 00 00 00 00 E0 00",
         135,
         {},
         0,
         refused("section 1 word 0 (001A at address 32) is column 0 of row 65534, outside the frame")},
        {"a column left of the frame",
         "00 00 00 03 00 04 00 01 00 08 00 01 00 0C 00 01 30 30 00 00 00 00 00 00 "
         "80 30 00 19 E0 00 00 00 E0 00 00 00 00 00 00 00 E0 00 00 00 00 00 00 00 E0 00",
         135,
         {},
         0,
         refused("section 0 word 1 (0019 at address 26) is column 65535 of row 10, outside the frame")},
        {"the last column of the frame",
         "00 00 00 03 00 04 00 01 00 08 00 01 00 0C 00 01 30 30 00 00 00 00 00 00 "
         "80 30 0F 59 E0 00 00 00 E0 00 00 00 00 00 00 00 E0 00 00 00 00 00 00 00 E0 00",
         1,
         {at(10, 3903)}},
        {"a column right of the frame",
         "00 00 00 03 00 04 00 01 00 08 00 01 00 0C 00 01 30 30 00 00 00 00 00 00 "
         "80 30 0F 5A E0 00 00 00 E0 00 00 00 00 00 00 00 E0 00 00 00 00 00 00 00 E0 00",
         135,
         {},
         0,
         refused("section 0 word 1 (0F5A at address 26) is column 3904 of row 10, outside the frame")},
    };
    return cases;
}

using CameraTableRead = test::WithCase<CameraTableReaderTest, ReadCase>;

TEST_P(CameraTableRead, ReadsTheCameraTableOrRefusesIt)
{
    const ReadCase& c = GetParam();
    test::FakeClock clock;
    test::LinkedCamera camera;
    camera.write(DefectTableCodec::CAMERA_TABLE_AREA, 0, bytesOf(c.table));
    // Places an end word far beyond the table text without spelling out the bytes between. 0 can
    // mean "none" because address 0 belongs to the header.
    if (c.endWordAt)
        camera.write(DefectTableCodec::CAMERA_TABLE_AREA, c.endWordAt, {0xE0, 0x00});

    uint32_t count = COUNT_BEFORE;
    ASSERT_EQ(readBack(count), c.result);
    EXPECT_EQ(log(), c.log);
    if (c.result != 1) {
        EXPECT_EQ(count, COUNT_BEFORE) << "the count is reported only on success";
        return;
    }
    ASSERT_EQ(count, c.positions.size());
    for (uint32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const DefectEntry& entry = engine().foundList()[i];
        EXPECT_EQ(entry.position, c.positions[i]);
        // The high bits of words such as 207E and 4080 are not carried into the entry.
        EXPECT_EQ(entry.flags, 0);
        EXPECT_EQ(entry.level, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, CameraTableRead, ::testing::ValuesIn(readCases()), test::CaseName());

TEST_F(CameraTableReaderTest, ReadsTheHeaderWaitsThenEachSectionInItsWords)
{
    test::FakeClock clock;
    test::LinkedCamera camera;
    camera.write(DefectTableCodec::CAMERA_TABLE_AREA, 0, bytesOf(readCases()[0].table));
    // Writing the table may leave trace lines and waits of its own; this mark and the cleared
    // clock keep them out of the checks.
    const std::size_t before = camera.rig.trace().size();
    clock.clear();

    uint32_t count = 0;
    ASSERT_EQ(readBack(count), 1);
    std::vector<std::string> reads;
    for (const test::TraceLine& line : camera.rig.traceAfter(before)) {
        EXPECT_EQ(line.operation(), 0xFE19u);
        reads.push_back(line.field("p"));
    }
    // Each item starts with a byte address and a length. Section 0, offset 0 with 4 words, is read
    // as 24,8; section 3, offset 12 with 5 words, as 24 + 2 x 12 = 48 and 10 bytes. The padding
    // between sections is not transferred.
    EXPECT_EQ(reads, (std::vector<std::string>{"0,24,0", "24,8,0", "32,6,0", "40,6,0", "48,10,0"}));
    EXPECT_EQ(clock.waits(), std::vector<uint32_t>{10});
}

TEST_F(CameraTableReaderTest, AFailedReadGives135)
{
    // A complete read takes five transfers, the header and four sections. These uses hit the
    // header, the first section, and the last section when the rest has already arrived.
    for (const char* use : {"1", "2", "5"}) {
        SCOPED_TRACE(use);
        test::FakeClock clock;
        test::LinkedCamera camera(std::string("[[faults]]\noperation = 0xFE19\nresponse = 0x2002\nuse = ") + use +
                                  "\n");
        camera.write(DefectTableCodec::CAMERA_TABLE_AREA, 0, bytesOf(readCases()[0].table));
        uint32_t count = COUNT_BEFORE;
        EXPECT_EQ(readBack(count), 135);
        EXPECT_EQ(count, COUNT_BEFORE);
        EXPECT_EQ(log(), "") << "a failed transfer is the link's, not the table's";
    }
}

TEST_F(CameraTableReaderTest, ReadsBackWhatTheEngineWrote)
{
    // The seed is fixed, but the standard leaves the values of uniform_int_distribution to the
    // library, so the rounds may differ between toolchains. No check relies on a particular draw.
    std::mt19937 rng(5);
    test::FakeClock clock;
    test::LinkedCamera camera;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // The set keeps the positions distinct and hands them out in ascending order. The loop
        // that fills it runs until n different ones are in, at most 183 out of more than ten
        // million pixels.
        std::set<uint32_t> positions;
        std::uniform_int_distribution<uint32_t> anyPosition(0, PIXELS_PER_LINE * SENSOR_LINES - 1);
        const std::size_t n = std::uniform_int_distribution<std::size_t>(0, LIST_CAPACITY)(rng);
        while (positions.size() < n)
            positions.insert(anyPosition(rng));
        std::vector<DefectEntry> list;
        for (uint32_t position : positions) {
            DefectEntry entry{};
            entry.position = position;
            entry.flags = static_cast<uint8_t>(rng() & 3);
            list.push_back(entry);
        }
        const ReferenceTable::Lists lists = ReferenceTable::splitDefectList(list.data(), static_cast<uint32_t>(n));
        const std::vector<uint8_t> table = ReferenceTable::encodeTable(lists);
        camera.write(DefectTableCodec::CAMERA_TABLE_AREA, 0, table);

        uint32_t count = 0;
        ASSERT_EQ(readBack(count), 1);
        // Expected positions are decoded from the table and not taken from the set, because the
        // read gives them section by section, not in ascending order.
        const std::vector<uint32_t> expected = ReferenceTable::readTable(table);
        // Has to stop the test on a mismatch, as the loop indexes expected up to count.
        ASSERT_EQ(count, expected.size());
        for (uint32_t i = 0; i < count; ++i)
            ASSERT_EQ(engine().foundList()[i].position, expected[i]) << i;
    }
}

} // namespace
} // namespace pixadj
