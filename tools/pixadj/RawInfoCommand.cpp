#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "CommandRefusal.h"
#include "Commands.h"
#include "FileBytes.h"
#include "FileCommandLine.h"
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

void printUsage(std::FILE* out)
{
    std::fprintf(out, "usage: pixadj raw-info [--json] [--pgm OUT] FILE\n"
                      "\n"
                      "Decodes a RAW file as a compensation run does and prints its structure\n"
                      "(dimensions, data offset), the Gr level over the centre window (columns\n"
                      "1802..2101, rows 1158..1457) and the four plane averages x 10 over the whole\n"
                      "picture (even/even, odd/odd, even/odd, odd/even). --json prints one object\n"
                      "{\"width\", \"height\", \"dataOffset\", \"grLevel\", \"planeAverages\"} (grLevel null\n"
                      "when the picture does not cover the window), or {\"error\": REASON}. --pgm OUT\n"
                      "writes the samples as a binary 16-bit PGM (maximum 4095).\n"
                      "Exit status: 0 decoded, 1 unreadable or refused, 2 usage.\n");
}

bool writePgm(const char* path, const std::vector<uint16_t>& samples, const RawLayout& layout)
{
    std::ofstream out(path, std::ios::binary);
    if (!out)
        return false;
    out << "P5\n" << layout.width << ' ' << layout.height << "\n4095\n";
    const std::size_t count = std::size_t{layout.width} * layout.height;
    std::vector<uint8_t> bytes(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[2 * i] = static_cast<uint8_t>(samples[i] >> 8);
        bytes[2 * i + 1] = static_cast<uint8_t>(samples[i]);
    }
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

} // namespace

int rawInfoCommand(int argc, char** argv)
{
    bool json = false;
    const char* pgm = nullptr;
    const char* path = nullptr;
    const FileCommandLine commandLine = FileCommandLine(printUsage).withSwitch("--json", json).withValue("--pgm", pgm);
    if (const std::optional<int> status = commandLine.parse(argc, argv, path, true))
        return *status;

    // The file as the camera would hand it over: at most the engine's RAW
    // buffer, so one byte more tells a longer file.
    const std::optional<std::vector<uint8_t>> file = readFileBytes(path, RAW_FILE_BYTES + 1);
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
    std::string grLevel = "null";
    if (coversCentre) {
        const std::array<uint16_t, 4> centre = reader.channelAverages(samples.data(), CENTRE_FIRST_COLUMN, CENTRE_SIZE,
                                                                      CENTRE_FIRST_ROW, CENTRE_SIZE, layout.width);
        grLevel = std::to_string(centre[0] / 10);
    }

    if (json) {
        std::printf("{\"width\": %u, \"height\": %u, \"dataOffset\": %u, \"grLevel\": %s, "
                    "\"planeAverages\": [%u, %u, %u, %u]}\n",
                    layout.width, layout.height, layout.dataOffset, grLevel.c_str(), planes[0], planes[1], planes[2],
                    planes[3]);
    } else {
        std::printf("%s: %u x %u samples from byte %u%s\n", path, layout.width, layout.height, layout.dataOffset,
                    layout.width == PIXELS_PER_LINE && layout.height == SENSOR_LINES
                        ? ""
                        : " (not the sensor's 3904 x 2616: a capture refuses it)");
        std::printf("Gr level (centre window): %s\n",
                    coversCentre ? (grLevel + " [LSB]").c_str() : "none, the picture does not cover the window");
        std::printf("plane averages x 10 (even/even, odd/odd, even/odd, odd/even): %u %u %u %u\n", planes[0], planes[1],
                    planes[2], planes[3]);
    }
    if (pgm && !writePgm(pgm, samples, layout)) {
        std::fprintf(stderr, "pixadj raw-info: %s: cannot be written\n", pgm);
        return 1;
    }
    return 0;
}

} // namespace pixadj::tool
