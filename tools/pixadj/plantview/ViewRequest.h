#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "plantview/DayRange.h"
#include "plantview/ViewRefusal.h"

namespace pixadj::view {

// What the page asks for, read from a request's target ("/api/summary?from=
// 2024-01-01&to=2024-01-30") strictly: a path of its own, keys that path
// takes, each once, and values of their exact form. The page's own address
// takes every key of its state, so that a link keeps the view it shows.
struct ViewRequest {
    enum class Kind {
        Page,    // "/", the page itself; its keys are the page's state
        Asset,   // a file of the page: "/app.js", ...
        Summary, // "/api/summary": stations, days, failures by code
        Control, // "/api/control": the control chart
        Body,    // "/api/body": one body's runs and defects
        Events,  // "/api/events": the live stream
    };
    enum class Times {
        Utc,
        Local, // the plant's time zone
    };
    enum class Chart {
        C, // defects per body
        U, // defects per body, by day, when the days' counts differ
    };
    // The Western Electric rules, a bit each: 1 beyond 3 sigma, 2 two of three
    // beyond 2 sigma, 3 four of five beyond 1 sigma, 4 eight on one side.
    static constexpr uint8_t ALL_RULES = 0x0f;
    // The longest window and baseline, in days.
    static constexpr int32_t LONGEST_WINDOW = 366;
    static constexpr std::size_t LONGEST_SERIAL = 128;

    Kind kind = Kind::Page;
    std::string path; // as requested, for assets
    std::optional<DayRange> window;
    Times times = Times::Utc;
    std::optional<uint32_t> station; // nothing: every station
    Chart chart = Chart::C;
    std::optional<DayRange> baseline;
    uint8_t rules = ALL_RULES;
    std::optional<std::string> serial;
    std::optional<int64_t> run; // a body by one of its runs
    std::optional<int64_t> diffFrom;
    std::optional<int64_t> diffTo;

    // The request as a target that parses back to it, keys in a fixed order:
    // the key of its reply in the cache.
    [[nodiscard]] std::string canonical() const;

    bool operator==(const ViewRequest&) const = default;
};

using ParsedRequest = std::variant<ViewRequest, ViewRefusal>;

// Reads a request target, the path and its query string as sent.
[[nodiscard]] ParsedRequest parseViewRequest(std::string_view target);

} // namespace pixadj::view
