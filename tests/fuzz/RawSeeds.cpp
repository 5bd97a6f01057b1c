// Seeds for the RAW fuzz target, cut from a RAW file of the simulated camera:
//   reduced.dng      the camera's directories with the picture cut down to
//                    64 x 8 samples of the real frame (decodes)
//   directories.dng  the camera's directories alone, the picture's rows
//                    missing (refused)
//   full.dng         with --full: the whole file, 3904 x 2616 (about 16 MB)
// usage: fuzz_raw_seeds DIR [--full]
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/SensorModel.h"

namespace {

constexpr uint32_t REDUCED_WIDTH = 64;
constexpr uint32_t REDUCED_HEIGHT = 8;
// The reduced picture is taken from the middle of the frame.
constexpr uint32_t SOURCE_COLUMN = 1952;
constexpr uint32_t SOURCE_ROW = 1300;
constexpr uint32_t FRAME_STRIDE = 3904 * 3 / 2;

constexpr uint16_t LONG_TYPE = 4;

uint32_t be16(const std::vector<uint8_t>& f, std::size_t at)
{
    return uint32_t{f.at(at)} << 8 | f.at(at + 1);
}

uint32_t be32(const std::vector<uint8_t>& f, std::size_t at)
{
    return be16(f, at) << 16 | be16(f, at + 2);
}

void put16(std::vector<uint8_t>& f, std::size_t at, uint32_t v)
{
    f.at(at) = static_cast<uint8_t>(v >> 8);
    f.at(at + 1) = static_cast<uint8_t>(v);
}

void put32(std::vector<uint8_t>& f, std::size_t at, uint32_t v)
{
    put16(f, at, v >> 16);
    put16(f, at + 2, v & 0xFFFF);
}

// The entry of tag in the IFD at offset; throws when there is none.
std::size_t entryOf(const std::vector<uint8_t>& f, std::size_t ifd, uint16_t tag)
{
    const uint32_t count = be16(f, ifd);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = ifd + 2 + 12 * i;
        if (be16(f, entry) == tag)
            return entry;
    }
    throw std::runtime_error("tag " + std::to_string(tag) + " missing");
}

// Makes an entry a single LONG value.
void setLong(std::vector<uint8_t>& f, std::size_t entry, uint32_t value)
{
    put16(f, entry + 2, LONG_TYPE);
    put32(f, entry + 4, 1);
    put32(f, entry + 8, value);
}

void save(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0)
        throw std::runtime_error("cannot write " + path);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || (argc == 3 && std::strcmp(argv[2], "--full") != 0) || argc > 3) {
        std::fprintf(stderr, "usage: fuzz_raw_seeds DIR [--full]\n");
        return 2;
    }
    const std::string dir = argv[1];
    try {
        std::string error;
        const auto sensor = ovxsim::SensorModel::fromToml(nullptr, error);
        if (!sensor)
            throw std::runtime_error(error);
        ovxsim::ExposureRequest exposure;
        exposure.shutter = 8000;
        const std::vector<uint8_t> file = sensor->makeRawFile(exposure, std::vector<uint8_t>(65536, 0));
        if (argc == 3)
            save(dir + "/full.dng", file);

        // IFD0's own picture data comes first after the directories.
        const std::size_t directoriesEnd = be32(file, entryOf(file, 8, 0x0111) + 8);
        const std::size_t subIfds = entryOf(file, 8, 0x014A);
        const std::size_t cfaIfd = be32(file, be32(file, subIfds + 8) + 4);
        const std::size_t cfaData = be32(file, be32(file, entryOf(file, cfaIfd, 0x0111) + 8));

        std::vector<uint8_t> directories(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(directoriesEnd));
        save(dir + "/directories.dng", directories);

        std::vector<uint8_t> reduced = directories;
        const uint32_t stride = REDUCED_WIDTH * 3 / 2;
        setLong(reduced, entryOf(reduced, cfaIfd, 0x0100), REDUCED_WIDTH);
        setLong(reduced, entryOf(reduced, cfaIfd, 0x0101), REDUCED_HEIGHT);
        setLong(reduced, entryOf(reduced, cfaIfd, 0x0111), static_cast<uint32_t>(reduced.size()));
        setLong(reduced, entryOf(reduced, cfaIfd, 0x0116), REDUCED_HEIGHT);
        setLong(reduced, entryOf(reduced, cfaIfd, 0x0117), stride * REDUCED_HEIGHT);
        for (uint32_t row = 0; row < REDUCED_HEIGHT; ++row) {
            const std::size_t from = cfaData + (SOURCE_ROW + row) * std::size_t{FRAME_STRIDE} + SOURCE_COLUMN * 3 / 2;
            reduced.insert(reduced.end(), file.begin() + static_cast<std::ptrdiff_t>(from),
                           file.begin() + static_cast<std::ptrdiff_t>(from + stride));
        }
        save(dir + "/reduced.dng", reduced);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz_raw_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
