#pragma once

#include <string>

namespace pixadj {

class MapCanvas;

// PNG files of the defect map, through libpng.
class PngEncoder {
public:
    // The canvas as a PNG file (8-bit RGB) into png; false with the reason.
    [[nodiscard]] static bool encode(const MapCanvas& canvas, std::string& png, std::string& error);
};

} // namespace pixadj
