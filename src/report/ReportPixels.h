#pragma once

#include <cstdint>
#include <string>

namespace pixadj {

struct RecordedPixel;

// How the report names what a pixel's row and values say of it.
class ReportPixels {
public:
    // "CH0" for rows up to 1307, "CH1" below.
    static std::string channelOf(uint32_t row);
    // 1 for an even row, 2 for an odd one.
    static int fieldOf(uint32_t row);
    // "camera" for an entry read back from the camera's table; for
    // compensation 2 "hot"; for compensation 1 "dark" below its block level,
    // else "bright".
    static std::string kindOf(const RecordedPixel& pixel, uint8_t compensation);
    // The level in percent of the block level, as the log line shows it.
    static double percentOf(const RecordedPixel& pixel);
};

} // namespace pixadj
