#pragma once

#include <cstdint>
#include <unordered_map>

namespace pixadj {

// The sample values that pass a reference: lowest..highest, both inclusive
// (empty when lowest > highest).
struct PassBand {
    uint16_t lowest = 0;
    uint16_t highest = 0;

    bool passes(uint16_t sample) const { return sample >= lowest && sample <= highest; }
};

// The judgement of a pixel against its block level: percent = sample /
// reference x 100 and deviation = |100 - percent| in double precision; the
// pixel is defective when the deviation is strictly greater than the
// threshold. Samples are 12-bit, so for each reference the judgement is
// decided once for the 4,096 sample values with that same arithmetic (by
// bisecting for the edges of the passing band), and a scan then compares
// each sample with the band of values that pass, with no division per pixel. The passing values always form one band: the quotient,
// the product and the difference are each rounded monotonically, so the
// deviation never grows towards the reference from either side (a reference
// of 0 passes the sample 0 only, whose deviation is not a number).
class DeviationJudge {
public:
    static constexpr uint32_t SAMPLE_VALUES = 4096;

    explicit DeviationJudge(double thresholdPercent) : threshold_(thresholdPercent) {}

    // sample / reference x 100, the figure the log line shows.
    static double percentOf(uint16_t sample, uint16_t reference);

    // The defined test, evaluated directly.
    bool exceeds(uint16_t sample, uint16_t reference) const;

    // The band of passing samples for a reference, decided on first use.
    const PassBand& band(uint16_t reference);

private:
    PassBand bisectBand(uint16_t reference) const;

    double threshold_;
    std::unordered_map<uint16_t, PassBand> bands_;
};

} // namespace pixadj
