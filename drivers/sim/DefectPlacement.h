#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "SensorSettings.h"

namespace ovxsim {

// One pixel that a defect changes; kind is dark, bright, hot or fixed.
struct DefectPixel {
    uint32_t x = 0;
    uint32_t y = 0;
    DefectKind kind = DefectKind::dark;
    double strength = 0.0;
};

// Places the sensor's defects: the given ones where they are, the random ones
// at places drawn from the seed alone, each at least CLEARANCE pixels from
// every other defect and margin pixels from the picture's edges, so that they
// never form pairs, rows of four or edge pairs by accident.
class DefectPlacement {
public:
    static constexpr uint32_t CLEARANCE = 8;

    // Every defect site (given ones first, then the random ones in the order
    // of their descriptions). Nothing and an error when the random ones find no room.
    [[nodiscard]] static std::optional<std::vector<DefectSpec>> place(const SensorSettings& settings,
                                                                      std::string& error);

    // The pixels of the sites, sorted by row, then column (a pair gives two,
    // a cluster nine); pixels of overlapping sites keep the sites' order.
    static std::vector<DefectPixel> pixelsOf(const std::vector<DefectSpec>& sites);
};

} // namespace ovxsim
