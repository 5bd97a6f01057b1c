#pragma once

#include <string>

namespace pixadj::view {

// A reply's status, type and body.
struct ViewAnswer {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;

    // A refusal or failure: one line of text.
    [[nodiscard]] static ViewAnswer line(int status, const std::string& text)
    {
        return {status, "text/plain; charset=utf-8", text + "\n"};
    }
};

} // namespace pixadj::view
