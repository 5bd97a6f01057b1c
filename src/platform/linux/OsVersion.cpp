/*
 * Answers from the setting when it holds text, else with the fixed record; an empty setting counts
 * as none.
 */
#include "platform/OsVersion.h"

#include "platform/Environment.h"

namespace pixadj {

bool OsVersion::query(OsVersion& version)
{
    const std::string text = Environment::value(overridingSetting());
    if (text.empty()) {
        version = {2, 10, 0};
        return true;
    }
    const std::optional<OsVersion> overridden = parse(text);
    // The caller's record is left unchanged on failure.
    if (!overridden)
        return false;
    version = *overridden;
    return true;
}

const char* OsVersion::overridingSetting()
{
    return "PIXADJ_OS_VERSION";
}

} // namespace pixadj
