#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <toml.hpp>

namespace ovxsim {

// What an injected defect does to its pixel(s).
//   dark:    sample x (1 - strength)                       strength 0..1
//   bright:  sample x (1 + strength)                       strength 0..10
//   hot:     sample + strength x shutter / 1000000 x ISO / 100 (LSB; shows on
//            long dark exposures, negligible on short lit ones)
//   fixed:   the sample is exactly strength (0..4095), whatever the exposure
//   pair:    two dark pixels, at x and x + 2 of row y
//   cluster: a 3 x 3 blob of dark pixels, columns x..x+2, rows y..y+2
enum class DefectKind {
    dark,
    bright,
    hot,
    fixed,
    pair,
    cluster
};

struct DefectSpec {
    uint32_t x = 0;
    uint32_t y = 0;
    DefectKind kind = DefectKind::dark;
    double strength = 0.0;
};

// A number of defects of one kind at seeded random places.
struct RandomDefectSpec {
    DefectKind kind = DefectKind::dark;
    uint32_t count = 0;
    double strength = 0.0;
};

// The Gr level (LSB, at ISO 100) that a shutter value gives.
struct ExposurePoint {
    double shutter = 0.0;
    double level = 0.0;
};

// The simulated sensor's settings: the scenario's [sensor] table.
//
//   seed = 1             placement of the random defects and the frames' noise
//   noise = 1.0          noise scale: standard deviation in LSB of a black
//                        frame, growing with the square root of the level
//                        (about 4.6 x noise at level 2000); 0 = exact frames
//   shading = 0.0        light fall-off towards the corners (0.05: corners 5 %
//                        darker), 0 to 0.5
//   gains = { gr = 1.0, r = 0.94, b = 0.97, gb = 1.01 }
//                        per-plane gains on the level, 0.1 to 4
//   exposure = [[8000, 2000.0], [1000000, 8.0]]
//                        (shutter value, Gr level at ISO 100) points, shutters
//                        ascending; between and beyond them the level follows a
//                        power law of the shutter (straight lines in log/log),
//                        scaled by ISO / 100 (samples clip at 4095). A shutter
//                        value of 0 is taken as the first point's shutter, an
//                        ISO of 0 as 100.
//   margin = 16          random defects keep this many pixels from the
//                        picture's edges
//   defects = [ { x = 100, y = 200, kind = "dark", strength = 0.6 }, ... ]
//                        defects at given places; strength defaults per kind
//                        (dark, pair, cluster, bright 0.6; hot 600 LSB; fixed
//                        has none and needs it)
//   random = [ { kind = "hot", count = 5, strength = 600 }, ... ]
//                        seeded random defects, clear of each other (8 pixels
//                        at least between any two) and of the given ones
//   saveDirectory = "raw"  every RAW file served is also saved there, as
//                        raw-0001.dng, raw-0002.dng, ... (never overwriting)
struct SensorSettings {
    uint64_t seed = 1;
    double noise = 1.0;
    double shading = 0.0;
    std::array<double, 4> gains{1.0, 0.94, 0.97, 1.01}; // by planeOf(x, y)
    std::vector<ExposurePoint> exposure{{8000.0, 2000.0}, {1000000.0, 8.0}};
    uint32_t margin = 16;
    std::vector<DefectSpec> defects;
    std::vector<RandomDefectSpec> random;
    std::string saveDirectory;

    // Reads the [sensor] table (null: the defaults). On a bad table returns
    // nothing and fills error with a line naming the key and its line.
    [[nodiscard]] static std::optional<SensorSettings> fromToml(const toml::value* table, std::string& error);

    // The Gr level (LSB, before the plane gains) of an exposure. A shutter
    // value of 0 is the first exposure point's shutter, an ISO of 0 is 100.
    double levelOf(uint32_t shutter, uint16_t iso) const;

    // What a hot pixel's strength is multiplied by: shutter / 1000000 x ISO / 100.
    double hotScaleOf(uint32_t shutter, uint16_t iso) const;
};

} // namespace ovxsim
