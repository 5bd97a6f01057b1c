/*
 * Checks how a version is read out of a module's bytes: each case writes its bytes to a file in a
 * fresh directory and compares the result, where nullopt stands for no version found.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/CaseName.h"
#include "support/WorkDir.h"
#include "tool/ModuleVersion.h"

namespace pixadj {
namespace {

using namespace std::string_literals;

struct VersionCase {
    const char* name;
    std::string bytes; // the module file
    std::optional<std::string> version;
};

// The s suffix keeps the embedded zero bytes, at which a plain literal would end. "\x7f" stands
// apart from "ELF" because E is a hex digit and would join the escape.
const VersionCase VERSION_CASES[] = {
    {"amid other bytes",
     "\x7f"
     "ELF\0\0junk@(#)pixadj module 1.2.3\0more"s,
     "1.2.3"},
    {"a bare prefix first", "@(#)pixadj module \0 @(#)pixadj module 10.0.1\0"s, "10.0.1"},
    {"no ident",
     "\x7f"
     "ELF pixadj 1.0.0\0"s,
     std::nullopt},
    {"cut off before its end", "@(#)pixadj module 1.0"s, std::nullopt},
    {"too long to be a version", "@(#)pixadj module "s + std::string(40, '9') + "\0"s, std::nullopt},
};

class ModuleVersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(ModuleVersionTest, FoundInTheModuleFile)
{
    const VersionCase& c = GetParam();
    test::WorkDir dir;
    dir.write("module", c.bytes);
    EXPECT_EQ(tool::moduleVersion(dir.file("module")), c.version);
}

INSTANTIATE_TEST_SUITE_P(Files, ModuleVersionTest, ::testing::ValuesIn(VERSION_CASES), test::CaseName());

// A file that cannot be found gives the same nullopt as one without a version, not an exception.
TEST(ModuleVersion, NoneForAMissingFile)
{
    test::WorkDir dir;
    EXPECT_EQ(tool::moduleVersion(dir.file("missing")), std::nullopt);
}

} // namespace
} // namespace pixadj
