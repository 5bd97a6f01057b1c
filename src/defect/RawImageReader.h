#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pixadj {

// Where decodeRaw found the picture in a RAW file.
struct RawLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t dataOffset = 0;
};

// Reads the camera's RAW file (big-endian TIFF with the CFA image in the
// second sub-IFD) and averages the colour planes of the unpacked samples.
// Holds no data. The file is untrusted: every offset, count and strip is
// checked against the bytes received.
class RawImageReader {
public:
    // Unpacks the picture of file[0..fileSize) into samples (pixel (x, y) at
    // y * width + x), which holds sampleCount elements. Returns 1 and fills
    // layout (when given) if the structure was found and the picture fits;
    // 0 otherwise, with samples untouched.
    [[nodiscard]] int decodeRaw(const uint8_t* file, std::size_t fileSize, uint16_t* samples, std::size_t sampleCount,
                                RawLayout* layout = nullptr) const;

    // decodeRaw for an exposure of the camera: 0, with samples untouched,
    // also when the picture is not the sensor's 3904 x 2616.
    [[nodiscard]] int decodeExposure(const uint8_t* file, std::size_t fileSize, uint16_t* samples,
                                     std::size_t sampleCount) const;

    // Unpacks height rows of width 12-bit samples, rows stride bytes apart,
    // two samples from every three bytes. Writes exactly width * height
    // samples; data must hold the bytes of those rows.
    void unpackSamples(const uint8_t* data, uint32_t width, uint32_t height, uint32_t stride, uint16_t* samples) const;

    // The four plane levels of the rectangle, each the plane's average times
    // 10, rounded half up (16 bits), in the order even/even (Gr), odd/odd,
    // even/odd, odd/even; 0 for a plane without a pixel in the rectangle.
    std::array<uint16_t, 4> channelAverages(const uint16_t* samples, uint32_t firstColumn, uint32_t columnCount,
                                            uint32_t firstRow, uint32_t rowCount, uint32_t lineWidth) const;
};

} // namespace pixadj
