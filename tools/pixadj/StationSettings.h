#pragma once

#include <optional>
#include <string>

#include "pixadj/AdjustmentParams.h"

namespace pixadj::tool {

// The station settings file: TOML whose keys are the field names of the
// settings record (blackThresholdPercent = 25.0). A key the file leaves out
// keeps its built-in value. An unknown key, a value of the wrong type or out
// of its field's range, a syntax error or an unreadable file is refused with
// one line naming the file, the line and the key.
class StationSettings {
public:
    // The built-in settings, the same as examples/station.toml.
    static AdjustmentParams defaults();

    // The record a settings text gives; nullopt and the reason in error when
    // it is refused. fileName names the text in messages.
    static std::optional<AdjustmentParams> parse(const std::string& text, const std::string& fileName,
                                                 std::string& error);

    // The same for a file.
    static std::optional<AdjustmentParams> load(const std::string& path, std::string& error);
};

} // namespace pixadj::tool
