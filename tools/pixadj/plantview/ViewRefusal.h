#pragma once

#include <string>

namespace pixadj::view {

// Why a request is refused: one line, for a 400 or 404 reply.
struct ViewRefusal {
    int status = 400;
    std::string line;
};

} // namespace pixadj::view
