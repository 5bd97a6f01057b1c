#include "report/PngEncoder.h"

#include <png.h>

#include "report/MapCanvas.h"

namespace pixadj {

bool PngEncoder::encode(const MapCanvas& canvas, std::string& png, std::string& error)
{
    png.clear();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = canvas.width();
    image.height = canvas.height();
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    const auto* pixels = canvas.pixels().data();
    if (!png_image_write_get_memory_size(image, size, 0, pixels, 0, nullptr)) {
        error = std::string("libpng: ") + image.message;
        png_image_free(&image);
        return false;
    }
    png.resize(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, pixels, 0, nullptr)) {
        error = std::string("libpng: ") + image.message;
        png_image_free(&image);
        png.clear();
        return false;
    }
    png.resize(size);
    return true;
}

} // namespace pixadj
