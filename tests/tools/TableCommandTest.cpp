/*
 * Writes small defect tables to a work directory, runs the table command on them and checks the
 * exit status, the whole output and a part of the error output. The cases come from one function,
 * and bytesOf turns their hex text into file contents. Exit status 0 goes with a decoded table, 1
 * with a file that cannot be read or decoded, and 2 with a wrong command line. A separate test
 * covers a huge file, which is grown on the disk instead of being built in memory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/CaseName.h"
#include "support/CommandCapture.h"
#include "support/WorkDir.h"

namespace pixadj {
namespace {

// The 24-byte header holds four pairs of offset and word count, (0,4), (4,3), (8,3) and (12,5),
// then 30 30 and six zero bytes. Offsets count 16-bit big-endian words from byte 24, so the table
// ends at 24 + 2 * (12 + 5) = 58 bytes. In section 0, 80 30 selects row 10; 20 7E then gives
// column 0x07E - 26 = 100 with flags 2, and 40 80 gives 0x080 - 26 = 102 with flags 1. E0 00 ends
// a section.
const char* const WORKED_EXAMPLE = "00 00 00 04 00 04 00 03 00 08 00 03 00 0C 00 05 30 30 00 00 00 00 00 00 "
                                   "80 30 20 7E 40 80 E0 00 81 5E 00 1F E0 00 00 00 80 30 2F 55 E0 00 00 00 "
                                   "81 5D 00 21 81 5E 00 21 E0 00";

// Positions (x,y) as the run's log prints them: column, then row.
const char* const WORKED_EXAMPLE_CSV = "section,x,y,flags\n"
                                       "0,100,10,2\n"
                                       "0,102,10,1\n"
                                       "1,5,2000,0\n"
                                       "2,3899,11,2\n"
                                       "3,7,2003,0\n"
                                       "3,7,2001,0\n";

// Takes hex bytes split at blanks. The size is a least length: a shorter result is filled up with
// zero bytes, a longer one is kept whole.
std::string bytesOf(const std::string& hex, std::size_t size = 0)
{
    std::string bytes;
    std::istringstream in(hex);
    std::string byte;
    while (in >> byte)
        bytes.push_back(static_cast<char>(std::stoul(byte, nullptr, 16)));
    if (bytes.size() < size)
        bytes.resize(size, '\0');
    return bytes;
}

struct CommandCase {
    const char* name;
    std::vector<std::string> arguments; // after "table"
    std::string file;                   // written as table.bin
    int exitCode;
    // Compared whole. With --csv, some refusals come only after the heading line is out, others
    // before it.
    std::string out;
    std::string errorPart; // found in the error output; empty: no error output
};

// Sections must follow each other without overlap: a section 0 of 1 word at word 8 ends at word 9,
// so a section 1 at word 0 is refused. In section 0 the row word 80 2A lies 6 below 80 30 and each
// step is 2 rows, so it gives 10 - 12 = -2, reported as 65534. Such a row is refused only when a
// column word uses it.
const std::vector<CommandCase>& commandCases()
{
    static const std::vector<CommandCase> cases = {
        {"the worked example as a list", {"--csv", "table.bin"}, bytesOf(WORKED_EXAMPLE), 0, WORKED_EXAMPLE_CSV, ""},
        {"the worked example with its header",
         {"table.bin"},
         bytesOf(WORKED_EXAMPLE),
         0,
         "table.bin: defect table, extent 58 bytes (file 58 bytes)\n"
         "section  offset  words  entries\n"
         "      0       0      4        2\n"
         "      1       4      3        1\n"
         "      2       8      3        1\n"
         "      3      12      5        2\n"
         "marker   30 30\n"
         "reserved 00 00 00 00 00 00\n"
         "\n"
         "section     x     y  flags\n"
         "      0   100    10      2\n"
         "      0   102    10      1\n"
         "      1     5  2000      0\n"
         "      2  3899    11      2\n"
         "      3     7  2003      0\n"
         "      3     7  2001      0\n",
         ""},
        {"a dump of the whole area", {"table.bin", "--csv"}, bytesOf(WORKED_EXAMPLE, 65536), 0, WORKED_EXAMPLE_CSV, ""},
        {"a column word on a row that decodes negative",
         {"--csv", "table.bin"},
         bytesOf("00 00 00 03 00 04 00 01 00 08 00 01 00 0C 00 01 30 30 00 00 00 00 00 00 "
                 "80 2A 00 1A E0 00 00 00 E0 00 00 00 00 00 00 00 E0 00 00 00 00 00 00 00 E0 00"),
         1,
         "section,x,y,flags\n",
         "section 0 word 1: column 0 of row 65534 lies outside the 3904 x 2616 frame"},
        {"a row marker that decodes to a negative row, then a good one",
         {"--csv", "table.bin"},
         bytesOf("00 00 00 04 00 04 00 01 00 08 00 01 00 0C 00 01 30 30 00 00 00 00 00 00 "
                 "80 2A 80 30 00 1A E0 00 E0 00 00 00 00 00 00 00 E0 00 00 00 00 00 00 00 E0 00"),
         0,
         "section,x,y,flags\n0,0,10,0\n",
         ""},
        {"offsets past the end of the file",
         {"--csv", "table.bin"},
         bytesOf(WORKED_EXAMPLE).substr(0, 56),
         1,
         "section,x,y,flags\n",
         "a section reaches past the table (56 bytes at most here)"},
        {"shorter than the header", {"table.bin"}, bytesOf("00 00 00 01"), 1, "", "shorter than the 24-byte header"},
        {"one byte longer than the area",
         {"table.bin"},
         bytesOf(WORKED_EXAMPLE, 65537),
         1,
         "",
         "table.bin: longer than the 65536 bytes of camera area 3, not a dump of it"},
        {"a blank area",
         {"table.bin"},
         std::string(65536, '\0'),
         1,
         "",
         "table.bin: not a defect table: section 0 has no words, not even its end word"},
        {"a section without its end word",
         {"--csv", "table.bin"},
         bytesOf("00 00 00 01 00 04 00 01 00 08 00 00 00 0C 00 01 30 30 00 00 00 00 00 00", 64),
         1,
         "",
         "not a defect table: section 2 has no words, not even its end word"},
        {"sections that overlap",
         {"table.bin"},
         bytesOf("00 00 00 04 00 03 00 03 00 08 00 03 00 0C 00 05 30 30 00 00 00 00 00 00", 64),
         1,
         "",
         "not a defect table: section 1 begins at word 3, before section 0 ends at word 4"},
        {"sections out of order",
         {"table.bin"},
         bytesOf("00 08 00 01 00 00 00 01 00 0C 00 01 00 10 00 01 30 30 00 00 00 00 00 00", 64),
         1,
         "",
         "not a defect table: section 1 begins at word 0, before section 0 ends at word 9"},
        {"no such file", {"missing.bin"}, "", 1, "", "missing.bin: cannot be read"},
        {"no file named", {"--csv"}, "", 2, "", "usage: pixadj table"},
        {"two files", {"table.bin", "table.bin"}, "", 2, "", "usage: pixadj table"},
        {"an unknown option", {"--hex", "table.bin"}, "", 2, "", "usage: pixadj table"},
    };
    return cases;
}

class TableCommandTest : public ::testing::TestWithParam<CommandCase> {
protected:
    test::WorkDir dir;
};

TEST_P(TableCommandTest, DecodesOrTellsWhyNot)
{
    const CommandCase& c = GetParam();
    // Written for every case, also where the arguments name another file or none.
    dir.write("table.bin", c.file);
    std::vector<std::string> arguments = {"table"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const test::CommandOutput output = test::runCommand(arguments);
    const int exitCode = output.exitStatus;
    const std::string& out = output.out;
    const std::string& error = output.err;

    EXPECT_EQ(exitCode, c.exitCode);
    EXPECT_EQ(out, c.out);
    // Searching for an empty text would succeed on any output, so silence needs its own check.
    if (c.errorPart.empty())
        EXPECT_EQ(error, "");
    else
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
}

// GoogleTest wants test names that are unique within the suite, so no two cases may share a name.
INSTANTIATE_TEST_SUITE_P(Arguments, TableCommandTest, ::testing::ValuesIn(commandCases()), test::CaseName());

// A gigabyte of zeros (taking no room on the disk) is refused after the
// first 65537 bytes, not read whole and not decoded as an empty table.
TEST(TableCommand, AGigabyteOfZerosIsRefused)
{
    test::WorkDir dir;
    dir.write("zeros.bin", "");
    // One byte past the 65536 is enough to tell that the file is too long.
    std::filesystem::resize_file(dir.file("zeros.bin"), uint64_t{1} << 30);
    const test::CommandOutput output = test::runCommand({"table", dir.file("zeros.bin")});
    EXPECT_EQ(output.exitStatus, 1);
    EXPECT_EQ(output.out, "");
    EXPECT_NE(output.err.find("longer than the 65536 bytes of camera area 3"), std::string::npos) << output.err;
}

} // namespace
} // namespace pixadj
