/*
 * Runs the check-std command on small grid files and compares its exit status, standard output and
 * error output with a table. A fixture writes the files anew for each case, and one parameterized
 * test puts the command's name before the case's arguments and runs it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/CaseName.h"
#include "support/CommandCapture.h"
#include "support/WorkDir.h"

namespace pixadj {
namespace {

struct CheckCase {
    std::string name;
    std::vector<std::string> arguments; // after "check-std"
    int exitStatus;
    std::string out;
    std::string err;
};

// The sizes add up to the span with both ends included: 3899 - 2 + 1 = 3898 = 6 x 557 + 556, and
// 2614 - 1 + 1 = 2614 = 3 x 374 + 4 x 373. The grid must stay defined above the table, which
// copies it during static initialization.
const std::string EXAMPLE_GRID = "xStart     2\n"
                                 "xEnd       3899\n"
                                 "yStart     1\n"
                                 "yEnd       2614\n"
                                 "xDivision  7\n"
                                 "xSize      557 557 557 557 557 557 556\n"
                                 "yDivision  7\n"
                                 "ySize      374 374 374 373 373 373 373\n";

// Status 0 goes with a grid or the help, 1 with a file that is refused or not found, 2 with wrong
// arguments. With --json a refusal is expected on standard output and the error output stays
// empty.
const std::vector<CheckCase> CHECK_CASES = {
    {"the grid of STD.DAT in the working directory", {}, 0, EXAMPLE_GRID, ""},
    {"the grid as JSON",
     {"--json"},
     0,
     "{\"xStart\": 2, \"xEnd\": 3899, \"yStart\": 1, \"yEnd\": 2614, \"xDivision\": 7, "
     "\"xSize\": [557, 557, 557, 557, 557, 557, 556], \"yDivision\": 7, "
     "\"ySize\": [374, 374, 374, 373, 373, 373, 373]}\n",
     ""},
    {"a named file", {"short.dat"}, 1, "", "pixadj check-std: short.dat: A value is lacking.\n"},
    {"a named file as JSON", {"--json", "wide.dat"}, 1, "{\"error\": \"A value does not suit.\"}\n", ""},
    {"a grid of one block",
     {"one.dat"},
     0,
     "xStart     7\nxEnd       7\nyStart     9\nyEnd       9\nxDivision  1\nxSize      1\n"
     "yDivision  1\nySize      1\n",
     ""},
    {"no such file", {"missing.dat"}, 1, "", "pixadj check-std: missing.dat: STD.DAT file not found.\n"},
    {"no such file as JSON", {"missing.dat", "--json"}, 1, "{\"error\": \"STD.DAT file not found.\"}\n", ""},
    {"two files", {"a", "b"}, 2, "", "usage: pixadj check-std"},
    {"an unknown option", {"--csv"}, 2, "", "usage: pixadj check-std"},
    {"help", {"--help"}, 0, "usage: pixadj check-std", ""},
};

class CheckStdCommand : public ::testing::TestWithParam<CheckCase> {
protected:
    // The example STD.DAT in the working directory, and three other files.
    void SetUp() override
    {
        dir.copyExample("STD.DAT");
        // Two divisions are announced but a single size follows, and the line ends are CR LF.
        dir.write("short.dat", "X_DEVISION 2\r\nX_SIZE 3898\r\n");
        dir.write("wide.dat", "X_DEVISION 12\r\n");
        // Start equals end on both axes, so the one block has size 1: 7 - 7 + 1.
        dir.write("one.dat",
                  "X_START 7\nX_END 7\nY_START 9\nY_END 9\nX_DEVISION 1\nX_SIZE 1\nY_DEVISION 1\nY_SIZE 1\n");
    }

    test::WorkDir dir;
};

TEST_P(CheckStdCommand, PrintsTheGridOrTheRefusingMessage)
{
    const CheckCase& c = GetParam();
    std::vector<std::string> arguments = {"check-std"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const test::CommandOutput output = test::runCommand(arguments);
    EXPECT_EQ(output.exitStatus, c.exitStatus);
    EXPECT_TRUE(test::printedAsExpected(output.out, c.out));
    EXPECT_TRUE(test::printedAsExpected(output.err, c.err));
}

INSTANTIATE_TEST_SUITE_P(Arguments, CheckStdCommand, ::testing::ValuesIn(CHECK_CASES), test::CaseName());

} // namespace
} // namespace pixadj
