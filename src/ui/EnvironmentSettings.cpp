#include "ui/EnvironmentSettings.h"

#include <vector>

#include "camera/LinkSettings.h"
#include "platform/Clock.h"
#include "platform/Environment.h"
#include "platform/NativeLibrary.h"
#include "platform/OsVersion.h"
#include "ui/RecordingProgressView.h"
#include "ui/SystemViews.h"

namespace pixadj {

namespace {

struct Setting {
    const char* name;
    bool (*accepts)(const std::string& value);
    std::string takes; // what it accepts, for the message
};

// The value as the message quotes it: printable, and no longer than a line.
std::string quoted(const std::string& value)
{
    constexpr std::size_t SHOWN = 64;
    std::string shown;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Cut before a character's continuation bytes, never among them.
        if (shown.size() >= SHOWN && (static_cast<unsigned char>(value[i]) & 0xC0) != 0x80) {
            shown += "...";
            break;
        }
        const auto c = static_cast<unsigned char>(value[i]);
        shown += c < 0x20 || c == 0x7F ? '?' : value[i];
    }
    return "\"" + shown + "\"";
}

std::string viewKinds()
{
    return std::string(SystemViews::kinds()) + ", recording";
}

std::vector<Setting> settings()
{
    std::vector<Setting> all = {
        {"PIXADJ_UI", [](const std::string& v) { return v == "recording" || SystemViews::knows(v); },
         "one of " + viewKinds() + " (default auto)"},
        {"PIXADJ_UI_SCRIPT", [](const std::string& v) { return RecordingScript::parse(v).has_value(); },
         "one of " + RecordingScript::names() + " (default end-after-run)"},
        {"PIXADJ_TIME_SCALE", [](const std::string& v) { return Clock::scaleFrom(v).has_value(); },
         "a decimal number from 0 to " + std::to_string(static_cast<int>(Clock::MAX_TIME_SCALE)) +
             " (0 makes the waits free; default 1)"},
        {"PIXADJ_PENDING_TIMEOUT_MS",
         [](const std::string& v) { return LinkSettings::pendingTimeoutFrom(v).has_value(); },
         "a decimal number of milliseconds from 0 to 4294967295 (default " +
             std::to_string(LinkSettings::DEFAULT_PENDING_TIMEOUT_MS) + ")"},
        {"PIXADJ_MAKER_NAME", [](const std::string& v) { return LinkSettings::makerNameFrom(v).has_value(); },
         std::string("exactly 5 printable ASCII characters (default ") + LinkSettings::DEFAULT_MAKER_NAME + ")"},
        {"PIXADJ_DRIVER_DIR", [](const std::string& v) { return !NativeLibrary::resolvedDirectory(v).empty(); },
         "an existing directory (default: the drivers of the module's own installation)"},
    };
    if (const char* osVersion = OsVersion::overridingSetting())
        all.push_back({osVersion, [](const std::string& v) { return OsVersion::parse(v).has_value(); },
                       "platform.major.minor, three decimal numbers such as 2.5.1 (default 2.10.0)"});
    return all;
}

} // namespace

std::optional<std::string> EnvironmentSettings::problem()
{
    for (const Setting& setting : settings()) {
        const std::string value = Environment::value(setting.name);
        if (!value.empty() && !setting.accepts(value))
            return std::string(setting.name) + "=" + quoted(value) + " is not accepted: it takes " + setting.takes;
    }
    return std::nullopt;
}

} // namespace pixadj
