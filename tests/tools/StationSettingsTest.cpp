#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <limits>

#include "support/WorkDir.h"
#include "tool/StationSettings.h"

namespace pixadj::tool {
namespace {

bool sameRecord(const AdjustmentParams& a, const AdjustmentParams& b)
{
    // Byte for byte, reserved bytes too; the record has no padding.
    return std::memcmp(&a, &b, sizeof a) == 0; // NOLINT(bugprone-suspicious-memory-comparison)
}

TEST(StationSettings, ExampleFileGivesTheBuiltInValues)
{
    std::string error;
    std::optional<AdjustmentParams> params =
        StationSettings::load(std::string(PIXADJ_SOURCE_DIR) + "/examples/station.toml", error);
    ASSERT_TRUE(params) << error;
    EXPECT_TRUE(sameRecord(*params, StationSettings::defaults()));
    EXPECT_EQ(params->blackThresholdPercent, 25.0);
    EXPECT_EQ(params->whiteShutter, 1000000u);
    EXPECT_EQ(params->machineNumber, 1);
}

TEST(StationSettings, KeysSetTheirFieldsAndOthersKeepTheBuiltInValues)
{
    std::string error;
    std::optional<AdjustmentParams> params =
        StationSettings::parse("# a station\n"
                               "blackThresholdPercent = 30      # an integer is taken for a percentage\n"
                               "blackCheckPercent = 7.25\n"
                               "stepMask = 0x18\n"
                               "grLevelMax = 65535\n"
                               "whiteAdjustLevel = 300\n"
                               "whiteCheckLevel = 310\n"
                               "whiteShutter = 4294967295\n"
                               "blackExposureCount = 255\n"
                               "adjustKind = 0\n",
                               "station.toml", error);
    ASSERT_TRUE(params) << error;
    EXPECT_EQ(params->blackThresholdPercent, 30.0);
    EXPECT_EQ(params->blackCheckPercent, 7.25);
    EXPECT_EQ(params->stepMask, 0x18);
    EXPECT_EQ(params->grLevelMax, 65535);
    EXPECT_EQ(params->whiteAdjustLevel, 300);
    EXPECT_EQ(params->whiteCheckLevel, 310);
    EXPECT_EQ(params->whiteShutter, 4294967295u);
    EXPECT_EQ(params->blackExposureCount, 255);
    EXPECT_EQ(params->grLevelMin, StationSettings::defaults().grLevelMin);
    EXPECT_EQ(params->detectMaxCount, StationSettings::defaults().detectMaxCount);
}

struct BadFile {
    const char* name;
    const char* text;
    // The whole message is "station.toml:<line>: <rest>".
    const char* message;
};

const BadFile badFiles[] = {
    {"unknown key", "machineNumber = 1\nblackTreshold = 25.0\n",
     "station.toml:2: key 'blackTreshold': unknown key (the keys are the field names of the settings record)"},
    {"string for an integer", "blackShutter = \"8000\"\n",
     "station.toml:1: key 'blackShutter': expected an integer, found a string"},
    {"float for an integer", "\n\ndetectMaxCount = 2000.0\n",
     "station.toml:3: key 'detectMaxCount': expected an integer, found a floating-point number"},
    {"boolean for a switch", "blackCheckEnable = true\n",
     "station.toml:1: key 'blackCheckEnable': expected an integer, found a boolean"},
    {"string for a percentage", "blackThresholdPercent = \"25\"\n",
     "station.toml:1: key 'blackThresholdPercent': expected a number, found a string"},
    {"array", "grLevelMin = [1500]\n", "station.toml:1: key 'grLevelMin': expected an integer, found an array"},
    {"not a finite percentage", "blackCheckPercent = nan\n",
     "station.toml:1: key 'blackCheckPercent': expected a finite number, found nan"},
    {"infinite percentage", "blackThresholdPercent = inf\n",
     "station.toml:1: key 'blackThresholdPercent': expected a finite number, found inf"},
    {"a percentage beyond a double", "blackThresholdPercent = 1e400\n",
     "station.toml:1: key 'blackThresholdPercent': expected a finite number, found 1e400, beyond the range of a "
     "double"},
    {"a negative percentage beyond a double", "\nblackCheckPercent = -1_000e400\n",
     "station.toml:2: key 'blackCheckPercent': expected a finite number, found -1_000e400, beyond the range of a "
     "double"},
    {"a percentage just beyond the largest double", "blackCheckPercent = 1.7976931348623159e308\n",
     "station.toml:1: key 'blackCheckPercent': expected a finite number, found 1.7976931348623159e308, beyond the "
     "range of a double"},
    {"a percentage beyond the parser's integers", "blackThresholdPercent = -99999999999999999999\n",
     "station.toml:1: key 'blackThresholdPercent': expected a finite number, found -99999999999999999999, beyond "
     "the range of a 64-bit integer"},
    {"negative", "grLevelMin = -1\n", "station.toml:1: key 'grLevelMin': -1 is out of range (0..65535)"},
    {"u8 past its range", "blackExposureCount = 256\n",
     "station.toml:1: key 'blackExposureCount': 256 is out of range (0..255)"},
    {"u16 past its range", "whiteCheckLevel = 65536\n",
     "station.toml:1: key 'whiteCheckLevel': 65536 is out of range (0..65535)"},
    {"u32 past its range", "whiteShutter = 4294967296\n",
     "station.toml:1: key 'whiteShutter': 4294967296 is out of range (0..4294967295)"},
    {"past the parser's integers", "whiteShutter = 99999999999999999999\n",
     "station.toml:1: key 'whiteShutter': 99999999999999999999 is out of range (0..4294967295)"},
    {"hexadecimal past its range", "stepMask = 0x10000\n",
     "station.toml:1: key 'stepMask': 0x10000 is out of range (0..65535)"},
    {"a table", "[station]\nmachineNumber = 1\n",
     "station.toml:1: key 'station': unknown key (the keys are the field names of the settings record)"},
    {"dotted key", "stepMask = 8\nblack.shutter = 8000\n",
     "station.toml:2: key 'black': unknown key (the keys are the field names of the settings record)"},
    {"first fault by line", "machineNumber = 1\noptionMask = 300\nnoSuchKey = 1\n",
     "station.toml:2: key 'optionMask': 300 is out of range (0..255)"},
};

TEST(StationSettings, BadFilesAreRefusedWithTheKeyAndItsLine)
{
    for (const BadFile& bad : badFiles) {
        SCOPED_TRACE(bad.name);
        std::string error;
        EXPECT_FALSE(StationSettings::parse(bad.text, "station.toml", error));
        EXPECT_EQ(error, bad.message);
    }
}

// The largest numbers a double and the parser's integers hold are numbers
// like any other.
TEST(StationSettings, TheLargestNumbersAreTaken)
{
    std::string error;
    std::optional<AdjustmentParams> params = StationSettings::parse(
        "blackThresholdPercent = 1.7976931348623157e308\nblackCheckPercent = -9223372036854775808\n", "station.toml",
        error);
    ASSERT_TRUE(params) << error;
    EXPECT_EQ(params->blackThresholdPercent, std::numeric_limits<double>::max());
    EXPECT_EQ(params->blackCheckPercent, -9223372036854775808.0);
}

struct UnparsedText {
    const char* name;
    std::string text;
    std::string message;
};

// Refused before toml11 parses them, which would overflow the stack or take
// minutes; the limits themselves are TomlTextTest's.
const UnparsedText UNPARSED_TEXTS[] = {
    {"arrays six thousand deep", "stepMask = 8\nblackShutter = " + std::string(6000, '[') + std::string(6000, ']'),
     "station.toml:2: nested deeper than 32 levels (table headers, dotted keys, arrays, inline tables)"},
    {"inline tables fifty thousand deep",
     [] {
         std::string text = "a = ";
         for (int i = 0; i < 50000; ++i)
             text += "{a=";
         return text + "1" + std::string(50000, '}');
     }(),
     "station.toml:1: nested deeper than 32 levels (table headers, dotted keys, arrays, inline tables)"},
    {"a line of ten thousand bytes", "# " + std::string(10000, '=') + "\n",
     "station.toml:1: a line longer than 8192 bytes"},
    {"a megabyte", std::string(1 << 20, '#'),
     "station.toml: larger than 262144 bytes, more than a settings file holds"},
};

TEST(StationSettings, TextsTooDeepOrTooLongAreRefusedBeforeParsing)
{
    for (const UnparsedText& c : UNPARSED_TEXTS) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(StationSettings::parse(c.text, "station.toml", error));
        EXPECT_EQ(error, c.message);
    }
}

TEST(StationSettings, AFileLargerThanASettingsTextIsRefused)
{
    test::WorkDir dir;
    const std::string path = dir.file("huge.toml");
    std::ofstream(path, std::ios::binary) << std::string(1 << 20, '#');
    std::string error;
    EXPECT_FALSE(StationSettings::load(path, error));
    EXPECT_EQ(error, path + ": larger than 262144 bytes, more than a settings file holds");
}

TEST(StationSettings, SyntaxErrorsNameTheLineOnOneLine)
{
    struct Case {
        const char* text;
        const char* start;
    };
    const Case cases[] = {
        {"machineNumber = 1\nstepMask = = 8\n", "station.toml:2: "},
        {"stepMask = 8\nstepMask = 16\n", "station.toml:2: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(StationSettings::parse(c.text, "station.toml", error));
        EXPECT_EQ(error.rfind(c.start, 0), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(StationSettings, UnreadableFilesAreRefused)
{
    test::WorkDir dir;
    const std::string paths[] = {dir.file("missing.toml"), dir.path()};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        std::string error;
        EXPECT_FALSE(StationSettings::load(path, error));
        EXPECT_EQ(error.rfind(path + ": cannot read the settings file: ", 0), 0u) << error;
    }
}

} // namespace
} // namespace pixadj::tool
