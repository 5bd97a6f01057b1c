#include "defect/DeviationJudge.h"

#include <cmath>

#include "platform/DoubleRounding.h"

namespace pixadj {

namespace {

double percentOfLevel(uint16_t sample, uint16_t reference)
{
    return static_cast<double>(sample) / static_cast<double>(reference) * 100.0;
}

bool deviationAboveThreshold(uint16_t sample, uint16_t reference, double threshold)
{
    double deviation = std::fabs(100.0 - percentOfLevel(sample, reference));
    return deviation > threshold;
}

} // namespace

// In double precision on every processor (DoubleRounding).
double DeviationJudge::percentOf(uint16_t sample, uint16_t reference)
{
    return DoubleRounding::run(percentOfLevel, sample, reference);
}

bool DeviationJudge::exceeds(uint16_t sample, uint16_t reference) const
{
    return DoubleRounding::run(deviationAboveThreshold, sample, reference, threshold_);
}

const PassBand& DeviationJudge::band(uint16_t reference)
{
    auto found = bands_.find(reference);
    if (found != bands_.end())
        return found->second;

    if (reference > 0 && reference < SAMPLE_VALUES && !exceeds(reference, reference))
        return bands_.emplace(reference, bisectBand(reference)).first->second;

    // A reference of 0, or a threshold that the reference itself fails
    // (negative): look at every value.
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

PassBand DeviationJudge::bisectBand(uint16_t reference) const
{
    // The reference passes, and the passing values are one run around it:
    // bisect for the first value below it that passes and the last above.
    PassBand band{0, SAMPLE_VALUES - 1};
    if (exceeds(0, reference)) {
        uint32_t failing = 0;
        uint32_t passing = reference;
        while (passing - failing > 1) {
            uint32_t middle = (failing + passing) / 2;
            (exceeds(static_cast<uint16_t>(middle), reference) ? failing : passing) = middle;
        }
        band.lowest = static_cast<uint16_t>(passing);
    }
    if (exceeds(SAMPLE_VALUES - 1, reference)) {
        uint32_t passing = reference;
        uint32_t failing = SAMPLE_VALUES - 1;
        while (failing - passing > 1) {
            uint32_t middle = (passing + failing) / 2;
            (exceeds(static_cast<uint16_t>(middle), reference) ? failing : passing) = middle;
        }
        band.highest = static_cast<uint16_t>(passing);
    }
    return band;
}

} // namespace pixadj
