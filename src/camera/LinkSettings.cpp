/*
 * Reads the link's settings from the environment at each call, passing the text through a strict
 * parser and falling back to the default when it is refused.
 */
#include "camera/LinkSettings.h"

#include <algorithm>
#include <charconv>

#include "platform/Environment.h"

namespace pixadj {

std::optional<std::string> LinkSettings::makerNameFrom(const std::string& text)
{
    if (text.size() != MAKER_NAME_LENGTH ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; }))
        return std::nullopt;
    return text;
}

std::optional<uint32_t> LinkSettings::pendingTimeoutFrom(const std::string& text)
{
    // The digit check refuses signs, spaces and units, so "-5" and "500ms" both give nullopt.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    uint32_t milliseconds = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, milliseconds);
    // Digits alone can still overflow: 4294967296 sets error and is refused, not wrapped to 0.
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return milliseconds;
}

std::string LinkSettings::makerName()
{
    return makerNameFrom(Environment::value("PIXADJ_MAKER_NAME")).value_or(DEFAULT_MAKER_NAME);
}

uint32_t LinkSettings::pendingTimeoutMs()
{
    return pendingTimeoutFrom(Environment::value("PIXADJ_PENDING_TIMEOUT_MS")).value_or(DEFAULT_PENDING_TIMEOUT_MS);
}

} // namespace pixadj
