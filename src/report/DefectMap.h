#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "report/MapCanvas.h"

namespace pixadj {

// The defect map of a run report: the sensor outline at a quarter of its
// size, the adjustment area and block grid of "STD.DAT", each defect of the
// last compensation as a marker coloured by its kind (a filled square for a
// new defect, an open one for an entry read back from the camera, a cross
// for a pixel that failed the release check), a frame around each defect
// with another within two pixels (pairs and clusters), and a legend with the
// counts, the serial and the result. A crop shows a region pixel by pixel,
// each sensor pixel a cell tinted by its colour plane, the defects' levels
// written into their cells where they fit.
class DefectMap {
public:
    // The full sensor at SCALE, or a region of it.
    struct View {
        bool crop = false;
        uint32_t x = 0;
        uint32_t y = 0;
        uint32_t width = 0;
        uint32_t height = 0;
    };

    // Sensor pixels per map pixel in the full view.
    static constexpr uint32_t SCALE = 4;
    // The sensor's top-left corner in the full view.
    static constexpr uint32_t MARGIN = 16;

    static constexpr MapCanvas::Colour DARK = {40, 110, 255};
    static constexpr MapCanvas::Colour BRIGHT = {255, 170, 0};
    static constexpr MapCanvas::Colour HOT = {235, 30, 30};
    static constexpr MapCanvas::Colour CAMERA = {0, 200, 90};
    static constexpr MapCanvas::Colour CHECK = {255, 0, 255};
    static constexpr MapCanvas::Colour CLUSTER = {255, 255, 0};

    // The marker colour of a defect kind as the report names it.
    static MapCanvas::Colour colourOf(const std::string& kind);

    // Where a sensor pixel's marker is centred in the full view.
    static uint32_t mapX(uint32_t sensorX) { return MARGIN + sensorX / SCALE; }
    static uint32_t mapY(uint32_t sensorY) { return MARGIN + sensorY / SCALE; }

    // The cell size of a crop: as large as fits a picture of about 1024 x 768,
    // 1 at least, 48 at most.
    static uint32_t cellOf(const View& view);

    static MapCanvas render(const nlohmann::json& report, const View& view);
};

} // namespace pixadj
