#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Commands.h"
#include "JsonText.h"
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
    std::fprintf(out,
                 "usage: pixadj raw-info [--json] [--pgm OUT] FILE\n"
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

// The file as the camera would hand it over: at most the engine's RAW
// buffer; false when it cannot be read or is longer.
bool readRawFile(const char* path, std::vector<uint8_t>& bytes, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot be read";
        return false;
    }
    bytes.resize(RAW_FILE_BYTES + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad()) {
        error = "cannot be read";
        return false;
    }
    if (bytes.size() > RAW_FILE_BYTES) {
        error = "longer than the " + std::to_string(RAW_FILE_BYTES) + " bytes a capture receives";
        return false;
    }
    return true;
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

int refuse(bool json, const char* path, const std::string& reason)
{
    if (json)
        std::printf("{\"error\": %s}\n", jsonString(reason).c_str());
    else
        std::fprintf(stderr, "pixadj raw-info: %s: %s\n", path, reason.c_str());
    return 1;
}

} // namespace

int rawInfoCommand(int argc, char** argv)
{
    bool json = false;
    const char* pgm = nullptr;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            printUsage(stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--json") && !json) {
            json = true;
            continue;
        }
        if (!std::strcmp(argv[i], "--pgm") && !pgm && i + 1 < argc) {
            pgm = argv[++i];
            continue;
        }
        if (path || argv[i][0] == '-') {
            printUsage(stderr);
            return 2;
        }
        path = argv[i];
    }
    if (!path) {
        printUsage(stderr);
        return 2;
    }

    std::vector<uint8_t> file;
    std::string error;
    if (!readRawFile(path, file, error))
        return refuse(json, path, error);
    std::vector<uint16_t> samples(SAMPLES_BYTES / sizeof(uint16_t));
    const RawImageReader reader;
    RawLayout layout;
    if (!reader.decodeRaw(file.data(), file.size(), samples.data(), samples.size(), &layout))
        return refuse(json, path, REFUSED);

    const std::array<uint16_t, 4> planes =
        reader.channelAverages(samples.data(), 0, layout.width, 0, layout.height, layout.width);
    const bool coversCentre = layout.width >= CENTRE_FIRST_COLUMN + CENTRE_SIZE &&
                              layout.height >= CENTRE_FIRST_ROW + CENTRE_SIZE;
    std::string grLevel = "null";
    if (coversCentre) {
        const std::array<uint16_t, 4> centre = reader.channelAverages(
            samples.data(), CENTRE_FIRST_COLUMN, CENTRE_SIZE, CENTRE_FIRST_ROW, CENTRE_SIZE, layout.width);
        grLevel = std::to_string(centre[0] / 10);
    }

    if (json) {
        std::printf("{\"width\": %u, \"height\": %u, \"dataOffset\": %u, \"grLevel\": %s, "
                    "\"planeAverages\": [%u, %u, %u, %u]}\n",
                    layout.width, layout.height, layout.dataOffset, grLevel.c_str(), planes[0], planes[1],
                    planes[2], planes[3]);
    } else {
        std::printf("%s: %u x %u samples from byte %u%s\n", path, layout.width, layout.height, layout.dataOffset,
                    layout.width == PIXELS_PER_LINE && layout.height == SENSOR_LINES
                        ? ""
                        : " (not the sensor's 3904 x 2616: a capture refuses it)");
        std::printf("Gr level (centre window): %s\n",
                    coversCentre ? (grLevel + " [LSB]").c_str() : "none, the picture does not cover the window");
        std::printf("plane averages x 10 (even/even, odd/odd, even/odd, odd/even): %u %u %u %u\n", planes[0],
                    planes[1], planes[2], planes[3]);
    }
    if (pgm && !writePgm(pgm, samples, layout)) {
        std::fprintf(stderr, "pixadj raw-info: %s: cannot be written\n", pgm);
        return 1;
    }
    return 0;
}

} // namespace pixadj::tool
