#include "defect/DeviationJudge.h"

#include <cmath>

namespace pixadj {

double DeviationJudge::percentOf(uint16_t sample, uint16_t reference)
{
    return static_cast<double>(sample) / static_cast<double>(reference) * 100.0;
}

bool DeviationJudge::exceeds(uint16_t sample, uint16_t reference) const
{
    double deviation = std::fabs(100.0 - percentOf(sample, reference));
    return deviation > threshold_;
}

const PassBand& DeviationJudge::band(uint16_t reference)
{
    auto found = bands_.find(reference);
    if (found != bands_.end())
        return found->second;

    PassBand band{1, 0};
    bool any = false;
    for (uint32_t value = 0; value < SAMPLE_VALUES; ++value) {
        auto sample = static_cast<uint16_t>(value);
        if (exceeds(sample, reference))
            continue;
        if (!any)
            band.lowest = sample;
        band.highest = sample;
        any = true;
    }
    return bands_.emplace(reference, band).first->second;
}

} // namespace pixadj
