// The checks a TOML text passes before toml11 sees it: size, line length,
// nesting and UTF-8, shared by the scenario and the station settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <toml.hpp>

#include "sim/TomlText.h"
#include "support/CaseName.h"

namespace ovxsim {
namespace {

// Builds TOML texts that sit at or just past each limit and checks what TomlText::check answers:
// no problem, or the line and the start of the message. Small builders turn a level count into
// text, TEXT_CASES pairs each text with its expected answer, and one parameterized test runs them
// all. Two further tests tie the limits to real use: the deepest accepted texts must parse in
// toml11, and the example files must pass the check.
constexpr unsigned DEEPEST = TomlText::MAX_DEPTH;

std::string repeated(const std::string& piece, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// key = [[...]] with `levels` levels in all (the key is one).
std::string nestedArrays(unsigned levels)
{
    // The key takes one level, so 32 levels give 31 opening and 31 closing brackets. Needs levels
    // of at least 1: with 0 the unsigned subtraction wraps to a huge count.
    return "a = " + repeated("[", levels - 1) + repeated("]", levels - 1) + "\n";
}

// a = {a = {... = 1}}: the key and each inline table with its key are two.
std::string nestedTables(unsigned tables)
{
    // The depth is 1 + 2 * tables, an odd number, so 32 itself cannot be met: 15 tables give 31
    // levels and 16 give 33.
    return "a = " + repeated("{a = ", tables) + "1" + repeated("}", tables) + "\n";
}

std::string dottedKey(unsigned parts)
{
    // The first part stands outside the repetition, so parts must be at least 1, and 3 gives a.a.a
    // = 1.
    return "a" + repeated(".a", parts - 1) + " = 1\n";
}

struct TextCase {
    const char* name;
    std::string text;
    // Lines count from 1. A text refused for its total size also has 0 here, so what, not line,
    // tells whether a problem is expected.
    std::size_t line; // of the problem; 0 for none
    const char* what; // the start of the problem's text
};

// Kept as named strings because TEXT_CASES stores their c_str() pointers. They must be defined
// above the table, since globals of one source file are initialized in order.
const std::string TOO_DEEP = "nested deeper than 32 levels";
const std::string TOO_LONG = "a line longer than 8192 bytes";

const TextCase TEXT_CASES[] = {
    {"arrays at the deepest", nestedArrays(DEEPEST), 0, ""},
    {"arrays one deeper", nestedArrays(DEEPEST + 1), 1, TOO_DEEP.c_str()},
    {"arrays six thousand deep", "a = " + repeated("[", 6000) + repeated("]", 6000) + "\n", 1, TOO_DEEP.c_str()},
    {"inline tables at the deepest", nestedTables((DEEPEST - 1) / 2), 0, ""},
    {"inline tables one deeper", nestedTables((DEEPEST - 1) / 2 + 1), 1, TOO_DEEP.c_str()},
    {"inline tables fifty thousand deep", "a=" + repeated("{a=", 50000) + "1" + repeated("}", 50000), 1,
     TOO_DEEP.c_str()},
    {"dotted key at the deepest", dottedKey(DEEPEST), 0, ""},
    {"dotted key one longer", "x = 1\n" + dottedKey(DEEPEST + 1), 2, TOO_DEEP.c_str()},
    {"table header one deeper", "x = 1\n\n[" + repeated("a.", DEEPEST) + "a]\n", 3, TOO_DEEP.c_str()},
    {"keys below a deep header count", "[" + repeated("a.", DEEPEST - 2) + "a]\nb.c = 1\n", 2, TOO_DEEP.c_str()},
    {"a header ends its line's keys", "[" + repeated("a.", DEEPEST - 2) + "a]\n\n[b]\nc.d.e = 1\n", 0, ""},
    {"array of tables counts its brackets", "[[" + repeated("a.", DEEPEST - 1) + "a]]\n", 1, TOO_DEEP.c_str()},
    {"a multi-line array keeps its key", "a.b = [\n" + repeated("[", DEEPEST - 2) + "\n" + repeated("]", DEEPEST - 1),
     2, TOO_DEEP.c_str()},
    {"brackets in strings and comments",
     "a = \"" + repeated("[", 100) + "\" # " + repeated("{", 100) + "\nb = '" + repeated("[", 100) + "'\n" +
         "c = \"\\\"[[[\"\n",
     0, ""},
    {"brackets in multi-line strings", "a = \"\"\"\n" + repeated("[", 100) + "\n\\\"\"\"[\"\"\"\nb = '''\n{{{'''\n", 0,
     ""},
    {"lines counted through multi-line strings", "a = \"\"\"\n\n\"\"\"\nb = " + repeated("[", DEEPEST + 1), 4,
     TOO_DEEP.c_str()},
    {"quoted dots are no parts", "\"" + repeated("a.", 100) + "\" = 1\n['" + repeated(".", 100) + "']\n", 0, ""},
    {"a line at the longest", "# " + std::string(TomlText::MAX_LINE_BYTES - 2, 'x') + "\r\nx = 1\n", 0, ""},
    {"a line one longer", "x = 1\n# " + std::string(TomlText::MAX_LINE_BYTES - 1, 'x') + "\n", 2, TOO_LONG.c_str()},
    {"the last line without its end", "x = 1\n" + std::string(TomlText::MAX_LINE_BYTES + 1, '#'), 2, TOO_LONG.c_str()},
    {"a long line inside a multi-line string", "a = '''\n" + std::string(TomlText::MAX_LINE_BYTES + 1, 'x') + "'''\n",
     2, TOO_LONG.c_str()},
    {"at the largest size", repeated("#" + std::string(1022, ' ') + "\n", TomlText::MAX_BYTES / 1024), 0, ""},
    {"one byte larger", repeated("#" + std::string(1022, ' ') + "\n", TomlText::MAX_BYTES / 1024) + "\n", 0,
     "larger than 262144 bytes"},
    {"not UTF-8", "a = 1\nb = '\xC3'\n", 2, "not UTF-8 text"},
};

class TomlTextCheck : public ::testing::TestWithParam<TextCase> {};

TEST_P(TomlTextCheck, RefusesWhatToml11MustNotSee)
{
    const TextCase& c = GetParam();
    const std::optional<TomlText::Problem> problem = TomlText::check(c.text);
    if (c.what[0] == '\0') {
        // The message is evaluated just when the expectation fails, that is when problem holds a
        // value, so the dereference is valid there.
        EXPECT_FALSE(problem) << problem->line << ": " << problem->what;
        return;
    }
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->line, c.line);
    // rfind from position 0 can match at the very start alone, which makes this a prefix test: the
    // message may go on with more detail.
    EXPECT_EQ(problem->what.rfind(c.what, 0), 0u) << problem->what;
}

INSTANTIATE_TEST_SUITE_P(Texts, TomlTextCheck, ::testing::ValuesIn(TEXT_CASES), pixadj::test::CaseName());

// What the check lets through toml11 parses on the test's own stack, the
// sanitizers' larger frames included.
TEST(TomlText, TheDeepestTextsItAcceptsParse)
{
    for (const std::string& text : {nestedArrays(DEEPEST), nestedTables((DEEPEST - 1) / 2), dottedKey(DEEPEST)}) {
        ASSERT_FALSE(TomlText::check(text));
        std::istringstream input(text);
        // A parser that recursed too deeply would crash the whole test program here rather than
        // fail this one expectation.
        EXPECT_NO_THROW(toml::parse(input, "deep.toml"));
    }
}

// The example settings and scenarios are far inside the limits.
TEST(TomlText, TheExamplesPass)
{
    const std::filesystem::path source(PIXADJ_SOURCE_DIR);
    int files = 0;
    for (const char* folder : {"examples", "examples/scenarios"}) {
        // The iterator does not descend into subfolders, which is why examples/scenarios is named
        // beside examples.
        for (const auto& entry : std::filesystem::directory_iterator(source / folder)) {
            if (entry.path().extension() != ".toml")
                continue;
            // Binary mode keeps the line ends and the byte count as they are on disk, as the check
            // measures both.
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const std::optional<TomlText::Problem> problem = TomlText::check(text);
            EXPECT_FALSE(problem) << entry.path() << ":" << problem->line << ": " << problem->what;
            ++files;
        }
    }
    // Without a minimum the test would pass on folders holding no TOML file at all.
    EXPECT_GT(files, 5);
}

} // namespace
} // namespace ovxsim
