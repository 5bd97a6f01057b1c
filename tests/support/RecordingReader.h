#pragma once

#include <string>
#include <vector>

#include "ui/ViewRecording.h"

namespace pixadj::test {

// Reads a file written by the recording view (PIXADJ_UI_RECORD; the format is
// in ui/ViewRecording.h): one recording per progress window, in order.
// Throws std::runtime_error for a file that cannot be read or a line it does
// not know.
std::vector<ViewRecording> readRecordingFile(const std::string& path);

} // namespace pixadj::test
