#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pixadj {

// The (platform id, major, minor) record by which the driver library is
// chosen. Windows answers with its own version record. Linux reports a fixed
// modern record, platform 2, version 10.0; PIXADJ_OS_VERSION=2.5.1
// (platform.major.minor) overrides it there.
struct OsVersion {
    uint32_t platformId = 0;
    uint32_t major = 0;
    uint32_t minor = 0;

    // Fills the record; false when PIXADJ_OS_VERSION is set but malformed,
    // which the caller treats as a failed query.
    [[nodiscard]] static bool query(OsVersion& version);

    // The setting that overrides the record on this system
    // (PIXADJ_OS_VERSION), or null where the system's own answer stands.
    static const char* overridingSetting();

    // The record a setting writes as platform.major.minor ("2.5.1"): three
    // decimal numbers of 32 bits; nullopt for any other text.
    static std::optional<OsVersion> parse(const std::string& text);
};

} // namespace pixadj
