#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pixadj::test {

// One input from outside the module, handed to the code that meets it as the
// module meets it, with the checks that tell a sound answer: the fuzz
// targets (tests/fuzz) run these on generated inputs, FuzzRegressionTest on
// the inputs of crashes found and fixed (tests/regressions/<kind>/).
//
// Each check returns "" when the input was answered soundly, otherwise what
// was wrong; a crash or a sanitizer report is the other way to fail.
class HostileInput {
public:
    using Check = std::string (*)(std::span<const uint8_t> input);

    struct Kind {
        const char* name; // the folder of its seeds and regression inputs
        Check check;
    };

    // Every kind, in a fixed order.
    static const std::vector<Kind>& kinds();
    // The kind of that name; throws std::invalid_argument for another.
    static const Kind& kind(const std::string& name);

    // decodeRaw and decodeExposure on a RAW file.
    static std::string rawFile(std::span<const uint8_t> input);
    // The area standard file reader on the bytes of "STD.DAT"; a grid it
    // accepts is then used as detection uses it.
    static std::string standardFile(std::span<const uint8_t> input);
    // readCameraDefectTable on camera memory area 3 holding the input from
    // address 0 (the simulated camera, through the camera link).
    static std::string cameraTable(std::span<const uint8_t> input);
    // The command's station settings parser.
    static std::string stationSettings(std::span<const uint8_t> input);
    // The simulated camera's scenario file, its [sensor] table and the
    // defects it places.
    static std::string scenario(std::span<const uint8_t> input);
    // A run report file as the report, map and export commands read it: the
    // document, its summary, its map (whole and a crop) and its three
    // exports, whose CSV must stay one row a line and hold no formula.
    static std::string reportDocument(std::span<const uint8_t> input);
};

} // namespace pixadj::test
