#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ovxsim {

// The layout of the camera's RAW file: a big-endian TIFF/DNG ("MM", 42) with
// IFD0 at byte 8 holding a small RGB preview and the DNG tags, and two
// sub-IFDs (tag 0x014A, count 2): a larger RGB preview, then the CFA picture,
// 3904 x 2616 12-bit samples in strips laid back to back, its dimensions as
// 32-bit values. The picture itself is put into the file by the caller at
// cfaOffset(); write() adds everything around it.
class RawTiffWriter {
public:
    static constexpr uint32_t ROWS_PER_STRIP = 128;
    static constexpr uint32_t THUMBNAIL_SCALE = 16; // IFD0: 244 x 163
    static constexpr uint32_t PREVIEW_SCALE = 8;    // first sub-IFD: 488 x 327

    // gains: the plane gains by planeOf(), for the neutral colour tag.
    explicit RawTiffWriter(const std::array<double, 4>& gains);

    std::size_t fileSize() const { return fileSize_; }
    std::size_t cfaOffset() const { return cfaOffset_; }

    // Writes the header, the directories and the previews (made from the
    // picture already at cfaOffset()) into file, which holds fileSize() bytes.
    void write(uint8_t* file) const;

private:
    std::array<double, 4> gains_;
    std::size_t fileSize_ = 0;
    std::size_t cfaOffset_ = 0;
};

} // namespace ovxsim
