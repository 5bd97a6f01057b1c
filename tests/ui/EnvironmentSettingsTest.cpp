// The module's PIXADJ_* settings: what each accepts, the one line that names
// a refused one, and the value its reader then takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "camera/LinkSettings.h"
#include "platform/Clock.h"
#include "platform/Environment.h"
#include "platform/OsVersion.h"
#include "support/CaseName.h"
#include "support/EnvironmentValue.h"
#include "support/WithCase.h"
#include "ui/EnvironmentSettings.h"
#include "ui/SystemViews.h"

namespace pixadj {
namespace {

// Every setting that a test below changes has to be listed here. One left out would let the
// runner's own value into the tests, and a value set by a test would stay behind for the next.
const char* const MODULE_SETTINGS[] = {
    "PIXADJ_UI",         "PIXADJ_UI_SCRIPT",  "PIXADJ_TIME_SCALE", "PIXADJ_PENDING_TIMEOUT_MS",
    "PIXADJ_MAKER_NAME", "PIXADJ_OS_VERSION", "PIXADJ_DRIVER_DIR"};

// Each case starts with every module setting unset; the test runner's own
// are put back afterwards.
class EnvironmentSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The null value stands for unset. Each guard is kept in unset_ for the whole test body.
        for (const char* name : MODULE_SETTINGS)
            unset_.push_back(std::make_unique<test::EnvironmentValue>(name, nullptr));
    }
    // Dropping the guards puts the runner's values back over whatever the test has set.
    void TearDown() override { unset_.clear(); }

private:
    std::vector<std::unique_ptr<test::EnvironmentValue>> unset_;
};

// One value for one variable, with the verdict expected from EnvironmentSettings::problem().
struct SettingCase {
    const char* name;
    const char* variable;
    std::string value;
    // What the variable takes, as the message says it; empty when accepted.
    std::string takes;
};

// These texts are compared word for word with the end of the module's message, so a changed range,
// default or wording there must be changed here too.
const char* const TIME_SCALE = "a decimal number from 0 to 100 (0 makes the waits free; default 1)";
const char* const TIMEOUT = "a decimal number of milliseconds from 0 to 4294967295 (default 60000)";
const char* const MAKER = "exactly 5 printable ASCII characters (default OVXIM)";
const char* const OS_VERSION = "platform.major.minor, three decimal numbers such as 2.5.1 (default 2.10.0)";
const char* const DRIVER_DIR = "an existing directory (default: the drivers of the module's own installation)";

// The rows sit on both sides of each limit: 4294967295 is the largest 32-bit number and 4294967296
// the first refused, while the 20-digit value does not fit 64 bits either, so a parser that wraps
// around would be caught. 1e308 is a finite double and fails only by its size. The maker name with
// \xC3\xA9 has the right 5 bytes but is not ASCII, whereas the blank in "AB CD" counts as
// printable.
const SettingCase SETTING_CASES[] = {
    {"time scale 0", "PIXADJ_TIME_SCALE", "0", ""},
    {"time scale 0.25", "PIXADJ_TIME_SCALE", "0.25", ""},
    {"time scale 1e-3", "PIXADJ_TIME_SCALE", "1e-3", ""},
    {"time scale at its largest", "PIXADJ_TIME_SCALE", "100", ""},
    {"time scale past its largest", "PIXADJ_TIME_SCALE", "100.5", TIME_SCALE},
    {"time scale negative", "PIXADJ_TIME_SCALE", "-1", TIME_SCALE},
    {"time scale nan", "PIXADJ_TIME_SCALE", "nan", TIME_SCALE},
    {"time scale inf", "PIXADJ_TIME_SCALE", "inf", TIME_SCALE},
    {"time scale 1e308", "PIXADJ_TIME_SCALE", "1e308", TIME_SCALE},
    {"time scale in words", "PIXADJ_TIME_SCALE", "fast", TIME_SCALE},
    {"time scale with a unit", "PIXADJ_TIME_SCALE", "2x", TIME_SCALE},
    {"time scale with a blank", "PIXADJ_TIME_SCALE", " 1", TIME_SCALE},
    {"time scale in hexadecimal", "PIXADJ_TIME_SCALE", "0x10", TIME_SCALE},
    {"timeout 0", "PIXADJ_PENDING_TIMEOUT_MS", "0", ""},
    {"timeout at its largest", "PIXADJ_PENDING_TIMEOUT_MS", "4294967295", ""},
    {"timeout past 32 bits", "PIXADJ_PENDING_TIMEOUT_MS", "4294967296", TIMEOUT},
    {"timeout of 20 digits", "PIXADJ_PENDING_TIMEOUT_MS", "99999999999999999999", TIMEOUT},
    {"timeout negative", "PIXADJ_PENDING_TIMEOUT_MS", "-1", TIMEOUT},
    {"timeout with a sign", "PIXADJ_PENDING_TIMEOUT_MS", "+5", TIMEOUT},
    {"timeout in seconds", "PIXADJ_PENDING_TIMEOUT_MS", "60s", TIMEOUT},
    {"maker of five", "PIXADJ_MAKER_NAME", "AB CD", ""},
    {"maker of three", "PIXADJ_MAKER_NAME", "ABC", MAKER},
    {"maker of six", "PIXADJ_MAKER_NAME", "OVXIMX", MAKER},
    {"maker with a tab", "PIXADJ_MAKER_NAME", "OVX\tM", MAKER},
    {"maker not ASCII", "PIXADJ_MAKER_NAME", "OVX\xC3\xA9", MAKER},
    {"version of XP", "PIXADJ_OS_VERSION", "2.5.1", ""},
    {"version of 32 bits", "PIXADJ_OS_VERSION", "4294967295.0.0", ""},
    {"version in words", "PIXADJ_OS_VERSION", "garbage", OS_VERSION},
    {"version of two numbers", "PIXADJ_OS_VERSION", "2.5", OS_VERSION},
    {"version of four numbers", "PIXADJ_OS_VERSION", "2.5.1.0", OS_VERSION},
    {"version with a trailing dot", "PIXADJ_OS_VERSION", "2.5.1.", OS_VERSION},
    {"version negative", "PIXADJ_OS_VERSION", "2.-5.1", OS_VERSION},
    {"version past 32 bits", "PIXADJ_OS_VERSION", "4294967296.0.0", OS_VERSION},
    {"window auto", "PIXADJ_UI", "auto", ""},
    {"window recording", "PIXADJ_UI", "recording", ""},
    {"window unknown", "PIXADJ_UI", "gtk",
     "one of " + std::string(SystemViews::kinds()) + ", recording (default auto)"},
    {"script known", "PIXADJ_UI_SCRIPT", "close-before-timer", ""},
    {"script unknown", "PIXADJ_UI_SCRIPT", "end-later",
     "one of end-after-run, enter-after-run, close-after-run, end-before-timer, enter-before-timer, "
     "close-before-timer (default end-after-run)"},
    {"driver directory that exists", "PIXADJ_DRIVER_DIR", PIXADJ_SIM_DRIVER_DIR, ""},
    {"driver directory that does not", "PIXADJ_DRIVER_DIR", PIXADJ_SIM_DRIVER_DIR "/no-such-folder", DRIVER_DIR},
    {"driver directory that is a file", "PIXADJ_DRIVER_DIR", PIXADJ_SOURCE_DIR "/README.md", DRIVER_DIR},
};

using EnvironmentSetting = test::WithCase<EnvironmentSettingsTest, SettingCase>;

// Sets the one variable while all others are unset, so a reported problem can only be about it.
// For the value 2x the whole message is PIXADJ_TIME_SCALE="2x" is not accepted: it takes a decimal
// number from 0 to 100 and so on.
TEST_P(EnvironmentSetting, IsAcceptedOrNamedWithWhatItTakes)
{
    const SettingCase& c = GetParam();
    Environment::set(c.variable, c.value);
    const std::optional<std::string> problem = EnvironmentSettings::problem();
    if (c.takes.empty()) {
        // The streamed text is evaluated only when the check fails, which is when problem holds a
        // value.
        EXPECT_FALSE(problem) << *problem;
        return;
    }
    // Has to stop the test here, because the optional is dereferenced below.
    ASSERT_TRUE(problem);
    // Control characters are shown as '?'.
    std::string shown = c.value;
    // The tab is the one control character among the refused values; the bytes of a non-ASCII
    // character are expected unchanged.
    std::replace(shown.begin(), shown.end(), '\t', '?');
    EXPECT_EQ(*problem, std::string(c.variable) + "=\"" + shown + "\" is not accepted: it takes " + c.takes);
}

INSTANTIATE_TEST_SUITE_P(Values, EnvironmentSetting, ::testing::ValuesIn(SETTING_CASES), test::CaseName());

// SetUp has unset everything, so the readers must give the same defaults that MAKER and TIMEOUT
// quote.
TEST_F(EnvironmentSettingsTest, UnsetAndEmptySettingsTakeTheirDefaults)
{
    EXPECT_FALSE(EnvironmentSettings::problem());
    EXPECT_EQ(LinkSettings::makerName(), "OVXIM");
    EXPECT_EQ(LinkSettings::pendingTimeoutMs(), 60000u);
}

// What the readers take from the accepted values.
TEST_F(EnvironmentSettingsTest, AcceptedValuesAreTheOnesUsed)
{
    // Comparing doubles for equality is sound here, since 0.25 and 100 have exact binary forms.
    EXPECT_EQ(Clock::scaleFrom("0.25"), 0.25);
    EXPECT_EQ(Clock::scaleFrom("100"), 100.0);
    Environment::set("PIXADJ_MAKER_NAME", "AB CD");
    EXPECT_EQ(LinkSettings::makerName(), "AB CD");
    // A leading zero does not mean octal: 0250 is 250, where an octal reading would give 168.
    Environment::set("PIXADJ_PENDING_TIMEOUT_MS", "0250");
    EXPECT_EQ(LinkSettings::pendingTimeoutMs(), 250u);
}

// Linux's record (Windows answers with its own): 2.10.0 unless the setting
// gives another.
TEST_F(EnvironmentSettingsTest, TheOsVersionRecordIsTheSettings)
{
    OsVersion version;
    ASSERT_TRUE(OsVersion::query(version));
    EXPECT_EQ(version.platformId, 2u);
    EXPECT_EQ(version.major, 10u);
    EXPECT_EQ(version.minor, 0u);
    // The second query must see the new value, so the record may not be kept from the first call.
    Environment::set("PIXADJ_OS_VERSION", "2.5.1");
    ASSERT_TRUE(OsVersion::query(version));
    EXPECT_EQ(version.platformId, 2u);
    EXPECT_EQ(version.major, 5u);
    EXPECT_EQ(version.minor, 1u);
}

// The first bad setting is named, its value shown printable and no longer
// than a line, cut between characters.
TEST_F(EnvironmentSettingsTest, TheValueIsQuotedOnOneShortLine)
{
    // Of the 70 x only 64 are quoted, followed by three dots, so the line feed and the two
    // characters after it never reach the message.
    Environment::set("PIXADJ_MAKER_NAME", std::string(70, 'x') + "\n\xE3\x81\x82\xE3\x81\x82");
    // Also bad, but the message must name only the maker setting, which is checked first.
    Environment::set("PIXADJ_OS_VERSION", "garbage");
    EXPECT_EQ(EnvironmentSettings::problem(),
              "PIXADJ_MAKER_NAME=\"" + std::string(64, 'x') + "...\" is not accepted: it takes " + MAKER);
    // The first 3-byte character takes bytes 64 to 66, so a plain cut after 64 bytes would split
    // it. The expected text keeps it whole and drops the second one.
    Environment::set("PIXADJ_MAKER_NAME", std::string(63, 'x') + "\xE3\x81\x82\xE3\x81\x82");
    EXPECT_EQ(EnvironmentSettings::problem(),
              "PIXADJ_MAKER_NAME=\"" + std::string(63, 'x') + "\xE3\x81\x82...\" is not accepted: it takes " + MAKER);
}

} // namespace
} // namespace pixadj
