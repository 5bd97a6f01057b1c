#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace pixadj {

struct RunRecord;

// The run report: a RunRecord as the JSON document that
// share/pixadj/schemas/run-report.schema.json describes.
class RunReport {
public:
    // The schema's name and version, in every report's "format".
    static constexpr const char* FORMAT = "pixadj-run-report/1";

    // Its texts are UTF-8: the bytes of a text from outside (a camera's
    // strings, a driver's path, the log) that are not are written as \xHH
    // (EscapedText::utf8).
    static nlohmann::json toJson(const RunRecord& record);

    // The document as the file holds it (JsonText): two-space indents, a
    // final newline.
    static std::string toText(const nlohmann::json& report);

    // The file name of a report without its extension: the run's start time
    // (UTC, to the millisecond) and, where the driver gave one, the serial:
    // "pixadj-20240131T081500.123Z-SIM00001".
    static std::string fileStem(const RunRecord& record);

    // A time in milliseconds since 1970 UTC as ISO 8601: 2024-01-31T08:15:00.123Z.
    static std::string isoTime(int64_t millisecondsSinceEpoch);
};

} // namespace pixadj
