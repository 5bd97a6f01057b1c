#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pixadj {

// A run report read back from its file, for the tools that show or export
// it. The file may have been tampered with: it is read no further than the
// largest report a run writes, and its nesting and values are counted
// before it is parsed, so that neither its size nor its depth can exhaust
// memory or the stack of what reads it (the parser, and every dump of one
// of its values).
class ReportDocument {
public:
    // The limits, each with room above the largest report a run writes: the
    // one of a run of both compensations at detectMaxCount 65535 (the most
    // the totals of its log count) with every list full, 99 MB and 3.2
    // million values (ReportDocumentTest builds it), which the command
    // reads in about 480 MB. Within them the costliest file, one object of
    // four million members, takes about 720 MB.
    static constexpr std::size_t MAX_BYTES = std::size_t{128} * 1024 * 1024;
    static constexpr std::size_t MAX_VALUES = std::size_t{4} * 1024 * 1024;
    // The deepest nesting of arrays and objects; a run report has six levels.
    static constexpr std::size_t MAX_DEPTH = 32;

    // The document, or nullopt with the reason: a file that cannot be read,
    // is larger, nested deeper or holds more values than the limits, is not
    // JSON, or is no run report (its "format" is not RunReport::FORMAT).
    static std::optional<nlohmann::json> load(const std::string& path, std::string& error);
    // The same for the text of a file.
    static std::optional<nlohmann::json> parse(std::string_view text, std::string& error);
};

} // namespace pixadj
