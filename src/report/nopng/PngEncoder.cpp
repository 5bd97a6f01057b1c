#include "report/PngEncoder.h"

namespace pixadj {

bool PngEncoder::available()
{
    return false;
}

bool PngEncoder::encode(const MapCanvas&, std::string& png, std::string& error)
{
    png.clear();
    error = "this build has no PNG library: no defect map";
    return false;
}

} // namespace pixadj
