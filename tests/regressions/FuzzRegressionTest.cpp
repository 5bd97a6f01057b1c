#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "support/HostileInput.h"

namespace pixadj {

namespace test {
void PrintTo(const HostileInput::Kind& kind, std::ostream* out)
{
    *out << kind.name;
}
} // namespace test

namespace {

using test::HostileInput;

// The inputs that made a fuzz target crash, each kept after its fix under
// tests/regressions/<kind>/, replayed through the same checks as the fuzz
// targets (support/HostileInput). The sanitizer build catches the memory
// faults; the checks catch unsound answers. The fuzz seeds are replayed too,
// so that every kind runs on real inputs in the ordinary build.
std::vector<std::filesystem::path> inputsOf(const std::string& folder)
{
    std::vector<std::filesystem::path> files;
    const std::filesystem::path dir = std::filesystem::path(PIXADJ_SOURCE_DIR) / folder;
    if (!std::filesystem::is_directory(dir))
        return files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.is_regular_file())
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<uint8_t> bytesOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FuzzRegressionTest : public ::testing::TestWithParam<HostileInput::Kind> {};

TEST_P(FuzzRegressionTest, KeptInputsAreAnsweredSoundly)
{
    const HostileInput::Kind& kind = GetParam();
    const std::vector<std::filesystem::path> seeds = inputsOf(std::string("tests/fuzz/corpus/") + kind.name);
    EXPECT_FALSE(seeds.empty()) << "no seeds for " << kind.name;
    std::vector<std::filesystem::path> inputs = inputsOf(std::string("tests/regressions/") + kind.name);
    inputs.insert(inputs.end(), seeds.begin(), seeds.end());
    for (const std::filesystem::path& input : inputs) {
        SCOPED_TRACE(input.string());
        EXPECT_EQ(kind.check(bytesOf(input)), "");
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, FuzzRegressionTest, ::testing::ValuesIn(HostileInput::kinds()),
                         [](const ::testing::TestParamInfo<HostileInput::Kind>& param) {
                             std::string name = param.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
} // namespace pixadj
