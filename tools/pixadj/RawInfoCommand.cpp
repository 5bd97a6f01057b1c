#include <CLI/CLI.hpp>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CommandRefusal.h"
#include "Commands.h"
#include "FileBytes.h"
#include "JsonOutput.h"
#include "defect/DefectAdjuster.h"
#include "defect/DefectEntry.h"
#include "defect/RawImageReader.h"

namespace pixadj::tool {

namespace {

// The centre window by which compensation 1 judges an exposure's Gr level.
constexpr uint32_t CENTRE_FIRST_COLUMN = 1802;
constexpr uint32_t CENTRE_FIRST_ROW = 1158;
constexpr uint32_t CENTRE_SIZE = 300;

const char* const REFUSED =
    "no picture found: IFD0, its SubIFDs entry or the sub-IFD's width, height or strip offsets are "
    "missing or lie outside the file, or the picture exceeds the sample buffer";

bool writePgm(const std::string& path, const std::vector<uint16_t>& samples, const RawLayout& layout,
              std::string& error)
{
    std::string pgm = "P5\n" + std::to_string(layout.width) + " " + std::to_string(layout.height) + "\n4095\n";
    const std::size_t count = std::size_t{layout.width} * layout.height;
    pgm.reserve(pgm.size() + 2 * count);
    for (std::size_t i = 0; i < count; ++i) {
        pgm += static_cast<char>(samples[i] >> 8);
        pgm += static_cast<char>(samples[i] & 0xFF);
    }
    return writeFileBytes(path, pgm, error);
}

} // namespace

CommandAction addRawInfoCommand(CLI::App& pixadj)
{
    struct Options {
        std::string file;
        std::string pgm;
        bool json = false;
    };
    auto options = std::make_shared<Options>();
    CLI::App* rawInfo = pixadj.add_subcommand("raw-info", "print the structure and levels of a RAW file");
    rawInfo->add_option("FILE", options->file, "the RAW file")->required();
    rawInfo->add_flag("--json", options->json,
                      "print one object {\"width\", \"height\", \"dataOffset\", \"grLevel\", \"planeAverages\"} "
                      "(grLevel null when the picture does not cover the window), or {\"error\": REASON}");
    rawInfo->add_option("--pgm", options->pgm, "write the samples as a binary 16-bit PGM (maximum 4095)")
        ->type_name("OUT");
    rawInfo->footer("Decodes a RAW file as a compensation run does and prints its structure (dimensions, data "
                    "offset), the Gr level over the centre window (columns 1802..2101, rows 1158..1457) and "
                    "the four plane averages x 10 over the whole picture (even/even, odd/odd, even/odd, "
                    "odd/even).\n\n"
                    "Exit status: 0 decoded, 1 unreadable or refused, 2 usage.");

    return [options] {
        const std::string& path = options->file;
        const bool json = options->json;
        // The file as the camera would hand it over: at most the engine's RAW
        // buffer, so one byte more tells a longer file.
        const std::optional<std::vector<uint8_t>> file = readFileBytes(path.c_str(), RAW_FILE_BYTES + 1);
        if (!file)
            return refuseFile(json, "raw-info", path, "cannot be read");
        if (file->size() > RAW_FILE_BYTES)
            return refuseFile(json, "raw-info", path,
                              "longer than the " + std::to_string(RAW_FILE_BYTES) + " bytes a capture receives");
        std::vector<uint16_t> samples(SAMPLES_BYTES / sizeof(uint16_t));
        const RawImageReader reader;
        RawLayout layout;
        if (!reader.decodeRaw(file->data(), file->size(), samples.data(), samples.size(), &layout))
            return refuseFile(json, "raw-info", path, REFUSED);

        const std::array<uint16_t, 4> planes =
            reader.channelAverages(samples.data(), 0, layout.width, 0, layout.height, layout.width);
        const bool coversCentre =
            layout.width >= CENTRE_FIRST_COLUMN + CENTRE_SIZE && layout.height >= CENTRE_FIRST_ROW + CENTRE_SIZE;
        std::optional<uint16_t> grLevel;
        if (coversCentre)
            grLevel = static_cast<uint16_t>(reader.channelAverages(samples.data(), CENTRE_FIRST_COLUMN, CENTRE_SIZE,
                                                                   CENTRE_FIRST_ROW, CENTRE_SIZE, layout.width)[0] /
                                            10);

        if (json) {
            printJson({{"width", layout.width},
                       {"height", layout.height},
                       {"dataOffset", layout.dataOffset},
                       {"grLevel", grLevel ? nlohmann::ordered_json(*grLevel) : nullptr},
                       {"planeAverages", planes}});
        } else {
            std::printf("%s: %u x %u samples from byte %u%s\n", path.c_str(), layout.width, layout.height,
                        layout.dataOffset,
                        layout.width == PIXELS_PER_LINE && layout.height == SENSOR_LINES
                            ? ""
                            : " (not the sensor's 3904 x 2616: a capture refuses it)");
            std::printf("Gr level (centre window): %s\n", grLevel ? (std::to_string(*grLevel) + " [LSB]").c_str()
                                                                  : "none, the picture does not cover the window");
            std::printf("plane averages x 10 (even/even, odd/odd, even/odd, odd/even): %u %u %u %u\n", planes[0],
                        planes[1], planes[2], planes[3]);
        }
        std::string error;
        if (!options->pgm.empty() && !writePgm(options->pgm, samples, layout, error)) {
            std::fprintf(stderr, "pixadj raw-info: %s: cannot be written (%s)\n", options->pgm.c_str(), error.c_str());
            return EXIT_FAILED;
        }
        return EXIT_DONE;
    };
}

} // namespace pixadj::tool
