#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace pixadj {

// The camera link's two settings from the environment: the maker name a
// device must report (PIXADJ_MAKER_NAME) and the bound of the wait for a
// pending transaction (PIXADJ_PENDING_TIMEOUT_MS). An unset or empty setting
// takes its default. The module and the command refuse a value that the
// parsers below do not take before the link talks to a driver
// (EnvironmentSettings); anywhere else such a value takes the default.
class LinkSettings {
public:
    // The maker name our simulated camera reports.
    static constexpr const char* DEFAULT_MAKER_NAME = "OVXIM";
    // A maker's name is compared over this many bytes.
    static constexpr std::size_t MAKER_NAME_LENGTH = 5;
    static constexpr uint32_t DEFAULT_PENDING_TIMEOUT_MS = 60000;

    // Exactly five printable ASCII characters; nullopt for another text.
    static std::optional<std::string> makerNameFrom(const std::string& text);

    // A decimal number of milliseconds, digits only, up to 4294967295;
    // nullopt for another text.
    static std::optional<uint32_t> pendingTimeoutFrom(const std::string& text);

    static std::string makerName();
    static uint32_t pendingTimeoutMs();
};

} // namespace pixadj
