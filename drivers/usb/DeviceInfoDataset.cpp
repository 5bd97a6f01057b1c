#include "DeviceInfoDataset.h"

#include "ByteOrder.h"

namespace ovxusb {

namespace {

// Bounds-checked reading of dataset fields in order.
class DatasetReader {
public:
    DatasetReader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    [[nodiscard]] bool skip(std::size_t bytes)
    {
        if (bytes > size_ - offset_)
            return false;
        offset_ += bytes;
        return true;
    }

    // A u32 element count followed by that many 16-bit elements.
    [[nodiscard]] bool skipArray16()
    {
        if (size_ - offset_ < 4)
            return false;
        uint32_t count = readLe32(data_ + offset_);
        offset_ += 4;
        return skip(std::size_t{count} * 2);
    }

    // A u8 count of UTF-16 code units (the terminating NUL included), then the units.
    [[nodiscard]] bool readString(std::u16string& text)
    {
        if (size_ - offset_ < 1)
            return false;
        std::size_t units = data_[offset_++];
        if (units * 2 > size_ - offset_)
            return false;
        text.clear();
        for (std::size_t i = 0; i < units; ++i) {
            char16_t unit = readLe16(data_ + offset_ + 2 * i);
            if (unit == 0)
                break;
            text.push_back(unit);
        }
        offset_ += units * 2;
        return true;
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

} // namespace

std::string printableAscii(const std::u16string& text)
{
    std::string ascii;
    ascii.reserve(text.size());
    for (char16_t unit : text)
        ascii.push_back(unit >= 0x20 && unit <= 0x7E ? static_cast<char>(unit) : '?');
    return ascii;
}

std::optional<DeviceInfoDataset> DeviceInfoDataset::parse(const uint8_t* data, std::size_t size)
{
    DatasetReader reader(data, size);
    std::u16string text;
    // StandardVersion, VendorExtensionID, VendorExtensionVersion,
    // VendorExtensionDesc, FunctionalMode, then five arrays of codes:
    // operations, events, device properties, capture and image formats.
    if (!reader.skip(2 + 4 + 2) || !reader.readString(text) || !reader.skip(2))
        return std::nullopt;
    for (int array = 0; array < 5; ++array) {
        if (!reader.skipArray16())
            return std::nullopt;
    }
    DeviceInfoDataset info;
    std::u16string manufacturer, model, version, serial;
    if (!reader.readString(manufacturer) || !reader.readString(model) || !reader.readString(version) ||
        !reader.readString(serial))
        return std::nullopt;
    info.manufacturer = printableAscii(manufacturer);
    info.model = printableAscii(model);
    info.deviceVersion = printableAscii(version);
    info.serialNumber = printableAscii(serial);
    return info;
}

} // namespace ovxusb
