/*
 * Checks how StandardFile turns the text of a grid file into an AreaGrid. The read tests build
 * texts from small line helpers, run them with both kinds of line end where the result allows it,
 * and compare the returned message and the whole grid, also after a failure. The scan tests then
 * pin down the steps on their own: findKey moves a position behind a key, readNumber takes the
 * next number from there, and convert turns its characters into a value. Many results of whole
 * files follow from these rules.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "defect/AreaGrid.h"
#include "defect/StandardFile.h"

using pixadj::AreaGrid;
using pixadj::StandardFile;

namespace {

// Stands for a size that is missing, or that is 0 once stored. An absent X_SIZE or Y_SIZE key
// gives the other message instead, as does a sum or a value outside the limits.
const std::string LACKING = "A value is lacking.";
const std::string NOT_SUITED = "A value does not suit.";

// total cut into n blocks as the example file does: the first total % n one larger.
std::vector<uint16_t> split(uint32_t total, uint32_t n)
{
    std::vector<uint16_t> sizes;
    // For 3898 in 7 blocks the quotient is 556 and the remainder 6, which gives six blocks of 557
    // and a last one of 556. The sizes always add up to total; n must not be 0.
    for (uint32_t i = 0; i < n; ++i)
        sizes.push_back(static_cast<uint16_t>(total / n + (i < total % n ? 1 : 0)));
    return sizes;
}

// The key has to bring its own trailing blank, as the reader looks for it with the blank. The
// closing line feed matters too: a number that ends with the text is not accepted.
std::string sizeLine(const std::string& key, const std::vector<uint16_t>& sizes, const std::string& separator = " ")
{
    std::string line = key;
    for (std::size_t i = 0; i < sizes.size(); ++i)
        line += (i ? separator : "") + std::to_string(sizes[i]);
    return line + "\n";
}

// Lines that cut an area evenly: "X_DEVISION n", "X_SIZE ..." and the same for Y.
std::string xLines(uint32_t width, uint32_t n = 7)
{
    // The reader knows the key in this spelling, so it must not be changed here alone.
    return "X_DEVISION " + std::to_string(n) + "\n" + sizeLine("X_SIZE ", split(width, n));
}

std::string yLines(uint32_t height, uint32_t n = 7)
{
    return "Y_DEVISION " + std::to_string(n) + "\n" + sizeLine("Y_SIZE ", split(height, n));
}

// The same area as the defaults, 3898 columns by 2614 rows with both ends included. Cases may
// therefore leave it out and still expect EXAMPLE.
const std::string AREA = "X_START 2\nX_END 3899\nY_START 1\nY_END 2614\n";
const std::string X7 = xLines(3898);
const std::string Y7 = yLines(2614);

// Builds an expected grid field by field. Short or empty size lists leave the remaining entries at
// their defaults, which is how a read that stopped midway is described. The copies are unchecked,
// so a list must not be longer than the grid's array.
AreaGrid make(uint32_t xStart, uint32_t xEnd, uint32_t yStart, uint32_t yEnd, uint32_t xDivision, uint32_t yDivision,
              const std::vector<uint16_t>& xSizes, const std::vector<uint16_t>& ySizes)
{
    AreaGrid g;
    g.xStart = xStart;
    g.xEnd = xEnd;
    g.yStart = yStart;
    g.yEnd = yEnd;
    g.xDivision = xDivision;
    g.yDivision = yDivision;
    std::copy(xSizes.begin(), xSizes.end(), g.xSize);
    std::copy(ySizes.begin(), ySizes.end(), g.ySize);
    return g;
}

// The grid of an area cut evenly, as xLines and yLines write it.
AreaGrid cut(uint32_t xStart, uint32_t xEnd, uint32_t yStart, uint32_t yEnd, uint32_t xDivision = 7,
             uint32_t yDivision = 7)
{
    // The ends are inclusive, hence the + 1: columns 2 to 3899 are 3898 wide.
    return make(xStart, xEnd, yStart, yEnd, xDivision, yDivision, split(xEnd - xStart + 1, xDivision),
                split(yEnd - yStart + 1, yDivision));
}

// The grids of a full read and of a read refused before it stored anything, for example at a
// negative X_START. They share the area and division and differ in the sizes.
const AreaGrid EXAMPLE = cut(2, 3899, 1, 2614);
const AreaGrid DEFAULTS = AreaGrid{};
const std::vector<uint16_t> X7_SIZES = split(3898, 7);

// Limits a case to one kind of line end where the other changes the result. Sizes may run on over
// a lone line feed, because it ends the last number and is consumed with it. With CR LF the
// carriage return is consumed instead, and the line feed left over stops the search for the next
// size. The length cases need LF only, as added carriage returns would change the byte count.
enum class LineEnds {
    Both,
    LfOnly,
    CrLfOnly
};

struct FileCase {
    std::string name;
    std::string text; // lines end in "\n"; CrLf cases read them as "\r\n"
    LineEnds ends;
    std::string message; // "" when the file passes
    AreaGrid expected;   // the grid after the read, also after a failure
};

std::string withCrLf(const std::string& text)
{
    std::string out;
    // Expects text with lone line feeds; a carriage return already there would be doubled.
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// The expected grids after a failure show the order of reading. The four area values are stored
// and checked first, then the columns with division, sizes and sum, then the rows. So widths that
// are one column short leave yDivision at its default 7 although the text says 3, and a row
// division of 11 is refused with the column sizes already stored. The search only moves forward,
// so a key that comes too early is missed and its value keeps the default.
std::vector<FileCase> fileCases()
{
    // Columns 5 to 3899 are 3895 wide, so the cases that expect this grid cut their X sizes from
    // 3895. Were the start not read, the sum would miss the default width of 3898 and the case
    // would fail.
    const AreaGrid xStart5 = cut(5, 3899, 1, 2614);
    // Some numbers are picked to catch a careless conversion. 67485 is 65536 + 1949, so its low 16
    // bits complete the width: 1949 + 1949 = 3898. 65536 keeps 0 and counts as lacking. 3900 and
    // -2 also add up to 3898, yet the negative size is refused. 4294967298 would be 2 in 32 bits,
    // so the limit has to be tested on the wide value.
    return {
        // Files that pass.
        {"the example grid", AREA + X7 + Y7, LineEnds::Both, "", EXAMPLE},
        {"only the sizes, the area from its defaults", X7 + Y7, LineEnds::Both, "", EXAMPLE},
        {"X_START=5 is not the key", "X_START=5\n" + X7 + Y7, LineEnds::Both, "", EXAMPLE},
        {"blanks and an equals sign are skipped", "X_START = 5\n" + xLines(3895) + Y7, LineEnds::Both, "", xStart5},
        {"a colon and lower-case letters are skipped", "X_START : approx 5\n" + xLines(3895) + Y7, LineEnds::Both, "",
         xStart5},
        {"a key counts inside a longer word", "MAX_START 5\n" + xLines(3895) + Y7, LineEnds::Both, "", xStart5},
        {"keys are case-sensitive", "x_start 5\n" + X7 + Y7, LineEnds::Both, "", EXAMPLE},
        {"an upper-case word before the number leaves the default", "X_START ABOUT 5\n" + X7 + Y7, LineEnds::Both, "",
         EXAMPLE},
        {"a number on the next line is not the key's", "X_START \n5\n" + X7 + Y7, LineEnds::Both, "", EXAMPLE},
        {"X_END before X_START is not seen", "X_END 3000\nX_START 2\n" + X7 + Y7, LineEnds::Both, "", EXAMPLE},
        {"12.9 converts to 12", "X_START 12.9\n" + xLines(3888) + Y7, LineEnds::Both, "", cut(12, 3899, 1, 2614)},
        {"1.5.2 converts to 1", "X_START 1.5.2\n" + xLines(3899) + Y7, LineEnds::Both, "", cut(1, 3899, 1, 2614)},
        {"sizes apart by commas and tabs", "X_DEVISION 7\n" + sizeLine("X_SIZE ", split(3898, 7), ",\t") + Y7,
         LineEnds::Both, "", EXAMPLE},
        {"sizes over two lines with a lone line feed", "X_DEVISION 7\nX_SIZE 557 557 557 557\n557 557 556\n" + Y7,
         LineEnds::LfOnly, "", EXAMPLE},
        {"a size keeps the low 16 bits", "X_DEVISION 2\nX_SIZE 1949 67485\n" + Y7, LineEnds::Both, "",
         cut(2, 3899, 1, 2614, 2)},
        {"ten blocks a side", AREA + xLines(3898, 10) + yLines(2614, 10), LineEnds::Both, "",
         cut(2, 3899, 1, 2614, 10, 10)},
        {"one block of one pixel", "X_START 7\nX_END 7\nY_START 9\nY_END 9\n" + xLines(1, 1) + yLines(1, 1),
         LineEnds::Both, "", cut(7, 7, 9, 9, 1, 1)},
        {"the whole frame", "X_START 0\nX_END 3903\nY_START 0\nY_END 2615\n" + xLines(3904) + yLines(2616),
         LineEnds::Both, "", cut(0, 3903, 0, 2615)},
        {"the text ends at a NUL byte", AREA + X7 + Y7 + std::string(1, '\0') + "X_START 9\n", LineEnds::Both, "",
         EXAMPLE},
        {"5,000 bytes are read", AREA + X7 + Y7 + std::string(5000 - (AREA + X7 + Y7).size(), ' '), LineEnds::LfOnly,
         "", EXAMPLE},

        // "A value is lacking."
        {"two sizes for three blocks", "X_DEVISION 3\nX_SIZE 600 600\n" + Y7, LineEnds::Both, LACKING,
         make(2, 3899, 1, 2614, 3, 7, {600, 600}, {})},
        {"sizes over two lines with carriage returns", "X_DEVISION 7\nX_SIZE 557 557 557 557\n557 557 556\n" + Y7,
         LineEnds::CrLfOnly, LACKING, make(2, 3899, 1, 2614, 7, 7, {557, 557, 557, 557}, {})},
        {"a size of 0", "X_DEVISION 3\nX_SIZE 1000 0 2898\n" + Y7, LineEnds::Both, LACKING,
         make(2, 3899, 1, 2614, 3, 7, {1000}, {})},
        {"a size written as -", "X_DEVISION 3\nX_SIZE 1000 - 2898\n" + Y7, LineEnds::Both, LACKING,
         make(2, 3899, 1, 2614, 3, 7, {1000}, {})},
        {"a size of 65536 keeps 0", "X_DEVISION 2\nX_SIZE 3898 65536\n" + Y7, LineEnds::Both, LACKING,
         make(2, 3899, 1, 2614, 2, 7, {3898}, {})},
        {"the last size at the very end of the file", X7 + "Y_DEVISION 2\nY_SIZE 1307 1307", LineEnds::Both, LACKING,
         make(2, 3899, 1, 2614, 7, 2, X7_SIZES, {1307})},
        {"a missing height", X7 + "Y_DEVISION 2\nY_SIZE 2614\n", LineEnds::Both, LACKING,
         make(2, 3899, 1, 2614, 7, 2, X7_SIZES, {2614})},

        // "A value does not suit."
        {"widths one column short",
         "X_DEVISION 2\nX_SIZE 1949 1948\nY_DEVISION 3\n" + sizeLine("Y_SIZE ", split(2614, 3)), LineEnds::Both,
         NOT_SUITED, make(2, 3899, 1, 2614, 2, 7, {1949, 1948}, {})},
        {"widths one column over",
         "X_DEVISION 2\nX_SIZE 1949 1950\nY_DEVISION 3\n" + sizeLine("Y_SIZE ", split(2614, 3)), LineEnds::Both,
         NOT_SUITED, make(2, 3899, 1, 2614, 2, 7, {1949, 1950}, {})},
        {"heights one row short", X7 + "Y_DEVISION 2\nY_SIZE 1307 1306\n", LineEnds::Both, NOT_SUITED,
         make(2, 3899, 1, 2614, 7, 2, X7_SIZES, {1307, 1306})},
        {"no X_SIZE key", "X_DEVISION 7\n" + Y7, LineEnds::Both, NOT_SUITED, make(2, 3899, 1, 2614, 7, 7, {}, {})},
        {"an X_SIZE key at the very end", "X_DEVISION 7\nX_SIZE ", LineEnds::Both, NOT_SUITED,
         make(2, 3899, 1, 2614, 7, 7, {}, {})},
        {"no Y_SIZE key", X7 + "Y_DEVISION 7\n", LineEnds::Both, NOT_SUITED,
         make(2, 3899, 1, 2614, 7, 7, X7_SIZES, {})},
        {"a division of 0", "X_DEVISION 0\nX_SIZE 3898\n" + Y7, LineEnds::Both, NOT_SUITED,
         make(2, 3899, 1, 2614, 0, 7, {}, {})},

        // Beyond the limits of the grid: refused before the sizes are read.
        {"a division of 11", "X_DEVISION 11\n" + sizeLine("X_SIZE ", split(3898, 11)) + Y7, LineEnds::Both, NOT_SUITED,
         make(2, 3899, 1, 2614, 11, 7, {}, {})},
        {"a row division of 11", X7 + yLines(2614, 11), LineEnds::Both, NOT_SUITED,
         make(2, 3899, 1, 2614, 7, 11, X7_SIZES, {})},
        {"a negative start", "X_START -2\n" + X7 + Y7, LineEnds::Both, NOT_SUITED, DEFAULTS},
        {"a negative size", "X_DEVISION 2\nX_SIZE 3900 -2\n" + Y7, LineEnds::Both, NOT_SUITED,
         make(2, 3899, 1, 2614, 2, 7, {3900}, {})},
        {"an area past the last column", "X_END 3904\n" + xLines(3903) + Y7, LineEnds::Both, NOT_SUITED,
         make(2, 3904, 1, 2614, 7, 7, {}, {})},
        {"an area past the last row", "Y_END 2616\n" + X7 + yLines(2616), LineEnds::Both, NOT_SUITED,
         make(2, 3899, 1, 2616, 7, 7, {}, {})},
        {"an end that would wrap to a small number", "X_END 4294967298\n" + X7 + Y7, LineEnds::Both, NOT_SUITED,
         DEFAULTS},
        {"a start after its end", "X_START 100\nX_END 99\n" + X7 + Y7, LineEnds::Both, NOT_SUITED,
         make(100, 99, 1, 2614, 7, 7, {}, {})},
        {"a row start after its end", "Y_START 100\nY_END 99\n" + X7 + Y7, LineEnds::Both, NOT_SUITED,
         make(2, 3899, 100, 99, 7, 7, {}, {})},
        {"a file longer than 5,000 bytes", AREA + X7 + Y7 + std::string(5001 - (AREA + X7 + Y7).size(), ' '),
         LineEnds::LfOnly, NOT_SUITED, DEFAULTS},
    };
}

void expectGrid(const AreaGrid& actual, const AreaGrid& expected)
{
    EXPECT_EQ(actual.xStart, expected.xStart);
    EXPECT_EQ(actual.xEnd, expected.xEnd);
    EXPECT_EQ(actual.yStart, expected.yStart);
    EXPECT_EQ(actual.yEnd, expected.yEnd);
    EXPECT_EQ(actual.xDivision, expected.xDivision);
    EXPECT_EQ(actual.yDivision, expected.yDivision);
    // The arrays are compared in full, beyond the division too, so a size stored too many or left
    // over is noticed.
    EXPECT_EQ(std::vector<uint16_t>(std::begin(actual.xSize), std::end(actual.xSize)),
              std::vector<uint16_t>(std::begin(expected.xSize), std::end(expected.xSize)));
    EXPECT_EQ(std::vector<uint16_t>(std::begin(actual.ySize), std::end(actual.ySize)),
              std::vector<uint16_t>(std::begin(expected.ySize), std::end(expected.ySize)));
}

TEST(StandardFileRead, FilesAndTheirGridsOrMessages)
{
    for (const FileCase& c : fileCases()) {
        for (bool crLf : {false, true}) {
            // Skips the kind of line end that the case rules out; a case marked Both runs twice
            // and must give the same grid and message.
            if ((crLf && c.ends == LineEnds::LfOnly) || (!crLf && c.ends == LineEnds::CrLfOnly))
                continue;
            SCOPED_TRACE(c.name + (crLf ? " (CR LF)" : " (LF)"));
            AreaGrid actual;
            // Fills the sizes with a value that no case expects. The read has to clear them
            // itself, even when it fails before reaching the sizes.
            std::fill(std::begin(actual.xSize), std::end(actual.xSize), 0xABCD);
            std::fill(std::begin(actual.ySize), std::end(actual.ySize), 0xABCD);
            EXPECT_EQ(StandardFile::read(crLf ? withCrLf(c.text) : c.text, actual), c.message);
            // Compared after failures as well, since the values stored before the refusal are part
            // of the expected behaviour.
            expectGrid(actual, c.expected);
        }
    }
}

struct KeyCase {
    std::string name;
    std::string text;
    std::size_t from;
    bool found;
    std::size_t position; // after the call
};

TEST(StandardFileScan, FindKey)
{
    // The key is six characters long with its blank. Found at 3 it moves the position to 9;
    // searched from 1, the second occurrence at 8 gives 14. A key with no text behind it counts as
    // not found, and each miss leaves the position where it was, even past the end.
    const std::vector<KeyCase> cases = {
        {"found, position behind the key", "ab X_END 7", 0, true, 9},
        {"the first occurrence from the position", "X_END 1 X_END 2", 1, true, 14},
        {"nothing after the key", "ab X_END ", 0, false, 0},
        {"no blank after the key", "X_END=7", 0, false, 0},
        {"not found leaves the position", "abc def", 2, false, 2},
        {"a position past the end", "X_END 7", 50, false, 50},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t position = c.from;
        EXPECT_EQ(StandardFile::findKey(c.text, "X_END ", position), c.found);
        EXPECT_EQ(position, c.position);
    }
}

struct NumberCase {
    std::string name;
    std::string text;
    std::size_t from;
    bool found;
    std::string number;
    std::size_t position;
};

TEST(StandardFileScan, ReadNumber)
{
    // A number is a run of digits, points and minus signs, and the character that ends it is
    // consumed: in "  12;x" the run fills 2 and 3, the semicolon is at 4, and the position becomes
    // 5. Before the run, lower-case letters and signs are skipped, while a line end or an
    // upper-case letter stops the search, which keeps it from running into the next key. A failure
    // restores the position.
    const std::vector<NumberCase> cases = {
        {"skips blanks and consumes the end character", "  12;x", 0, true, "12", 5},
        {"a run of digits, points and minus signs", "x-1.5.2;", 0, true, "-1.5.2", 8},
        {"a line feed ends the number and is consumed", "7\n8 ", 0, true, "7", 2},
        {"a line feed before the number", " \n7 ", 0, false, "", 0},
        {"a carriage return before the number", "\r7 ", 0, false, "", 0},
        {"an upper-case letter before the number", " Z7 ", 0, false, "", 0},
        {"lower-case letters and signs are skipped", "=: abc 7 ", 0, true, "7", 9},
        {"a run at the very end does not count", "  7", 0, false, "", 0},
        {"no number at all", "   ", 1, false, "", 1},
        {"an empty text", "", 0, false, "", 0},
        {"a position at the end", "7 ", 2, false, "", 2},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string number = "old";
        std::size_t position = c.from;
        EXPECT_EQ(StandardFile::readNumber(c.text, number, position), c.found);
        // After a failure the content of number is left open, so only the position is checked
        // then.
        if (c.found) {
            EXPECT_EQ(number, c.number);
        }
        EXPECT_EQ(position, c.position);
    }
}

TEST(StandardFileScan, Convert)
{
    // Conversion takes an optional minus and the digits up to the first other character, so "5-3"
    // gives 5. Without a digit at that place the value is 0, as for "--5" and "-.5". Values beyond
    // 32 bits are kept for the caller's range check, and those beyond 64 bits stop at the maximum
    // instead of wrapping.
    const std::vector<std::pair<std::string, int64_t>> cases = {
        {"557", 557},
        {"12.9", 12},
        {"1.5.2", 1},
        {"-", 0},
        {".", 0},
        {"-12.9", -12},
        {"5-3", 5},
        {"--5", 0},
        {".5", 0},
        {"007", 7},
        {"-.5", 0},
        {"4294967298", 4294967298},
        {"99999999999999999999", std::numeric_limits<int64_t>::max()},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(StandardFile::convert(text), value) << text;
}

} // namespace
