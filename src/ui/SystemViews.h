#pragma once

#include <memory>
#include <string>

namespace pixadj {

class ProgressView;

// The view backends this system offers beside the recording one, one
// implementation per system (ui/<os>/SystemViews.cpp): on Linux the
// terminal and the Qt dialog, on Windows the native dialog.
class SystemViews {
public:
    // The backend for a PIXADJ_UI value other than "recording" ("auto" when
    // unset); an unknown value is reported on standard error and taken as
    // "auto".
    static std::unique_ptr<ProgressView> make(const std::string& kind);

    // The values make() knows, for messages: "auto, console, qt".
    static const char* kinds();

    // Whether make() knows the value.
    static bool knows(const std::string& kind);

    // What "auto" takes here, for the operator.
    static const char* automaticChoice();
};

} // namespace pixadj
