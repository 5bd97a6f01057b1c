#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pixadj::view {

// A control chart of defect counts: a centre line and limits at 3 sigma from
// a baseline, and the points that break the Western Electric rules.
//   c chart: one point per body (a run), its defects; centre c = the
//            baseline's mean, sigma = sqrt(c).
//   u chart: one point per subgroup (a day), its defects per body; centre u =
//            the baseline's defects per body, sigma = sqrt(u / n) for a
//            subgroup of n bodies, so that the limits follow n.
class ControlChart {
public:
    struct Sample {
        int64_t atMs = 0;
        double defects = 0; // a body's defects, or a subgroup's total
        uint32_t bodies = 1;
    };

    struct Point {
        double value = 0; // c: defects; u: defects per body
        double lower = 0; // the limits, never below 0
        double upper = 0;
        double z = 0;       // sigmas from the centre line
        uint8_t broken = 0; // the enabled rules this point breaks, a bit each
    };

    // baselineDefects over baselineBodies gives the centre line.
    ControlChart(double baselineDefects, uint64_t baselineBodies);

    // Whether the baseline had a body; without one there is no centre line
    // and no point breaks a rule.
    [[nodiscard]] bool hasBaseline() const { return bodies_ > 0; }
    [[nodiscard]] double centre() const { return centre_; }

    // The points of samples in their order, with the rules of enabledRules
    // (bit 0 rule 1 ... bit 3 rule 4) applied.
    [[nodiscard]] std::vector<Point> points(const std::vector<Sample>& samples, uint8_t enabledRules) const;

    // Which of the points to draw when there are more than budget: for each
    // of about budget / 2 runs of consecutive points its lowest and highest,
    // and every point that breaks a rule, in their order. Every point when
    // there are no more than budget.
    [[nodiscard]] static std::vector<std::size_t> thinned(const std::vector<Point>& points, std::size_t budget);

private:
    double centre_ = 0;
    uint64_t bodies_ = 0;
};

} // namespace pixadj::view
