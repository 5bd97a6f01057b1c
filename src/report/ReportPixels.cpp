#include "report/ReportPixels.h"

#include "camera/RecordedPixel.h"
#include "defect/DefectTableCodec.h"
#include "defect/DeviationJudge.h"

namespace pixadj {

std::string ReportPixels::channelOf(uint32_t row)
{
    return row < DefectTableCodec::CH1_FIRST_ROW ? "CH0" : "CH1";
}

int ReportPixels::fieldOf(uint32_t row)
{
    return row % 2 == 0 ? 1 : 2;
}

std::string ReportPixels::kindOf(const RecordedPixel& pixel, uint8_t compensation)
{
    if (pixel.fromCamera)
        return "camera";
    if (compensation == 2)
        return "hot";
    return pixel.level < pixel.reference ? "dark" : "bright";
}

double ReportPixels::percentOf(const RecordedPixel& pixel)
{
    return DeviationJudge::percentOf(pixel.level, pixel.reference);
}

} // namespace pixadj
