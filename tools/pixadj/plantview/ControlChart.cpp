#include "plantview/ControlChart.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pixadj::view {

namespace {

constexpr uint8_t RULE_1 = 1;
constexpr uint8_t RULE_2 = 2;
constexpr uint8_t RULE_3 = 4;
constexpr uint8_t RULE_4 = 8;

int sideOf(double z)
{
    return z > 0 ? 1 : z < 0 ? -1 : 0;
}

// Of the count points ending at i, how many lie beyond sigmas on side.
int beyond(const std::vector<ControlChart::Point>& points, std::size_t i, std::size_t count, double sigmas, int side)
{
    int n = 0;
    for (std::size_t k = i + 1 - std::min(count, i + 1); k <= i; ++k) {
        if (side * points[k].z > sigmas)
            ++n;
    }
    return n;
}

} // namespace

ControlChart::ControlChart(double baselineDefects, uint64_t baselineBodies) : bodies_(baselineBodies)
{
    if (baselineBodies > 0)
        centre_ = baselineDefects / static_cast<double>(baselineBodies);
}

std::vector<ControlChart::Point> ControlChart::points(const std::vector<Sample>& samples, uint8_t enabledRules) const
{
    std::vector<Point> out(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const Sample& s = samples[i];
        Point& p = out[i];
        const double bodies = std::max<double>(s.bodies, 1);
        p.value = s.defects / bodies;
        const double sigma = std::sqrt(centre_ / bodies);
        p.lower = std::max(0.0, centre_ - 3 * sigma);
        p.upper = centre_ + 3 * sigma;
        if (!hasBaseline())
            continue;
        const double distance = p.value - centre_;
        if (sigma > 0)
            p.z = distance / sigma;
        else
            p.z = distance == 0 ? 0 : std::copysign(std::numeric_limits<double>::infinity(), distance);
    }
    if (!hasBaseline())
        return out;
    for (std::size_t i = 0; i < out.size(); ++i) {
        Point& p = out[i];
        const int side = sideOf(p.z);
        if (side == 0)
            continue;
        uint8_t broken = 0;
        if (std::fabs(p.z) > 3)
            broken |= RULE_1;
        if (side * p.z > 2 && i >= 1 && beyond(out, i, 3, 2, side) >= 2)
            broken |= RULE_2;
        if (side * p.z > 1 && i >= 3 && beyond(out, i, 5, 1, side) >= 4)
            broken |= RULE_3;
        if (i >= 7 && beyond(out, i, 8, 0, side) == 8)
            broken |= RULE_4;
        p.broken = broken & enabledRules;
    }
    return out;
}

std::vector<std::size_t> ControlChart::thinned(const std::vector<Point>& points, std::size_t budget)
{
    std::vector<std::size_t> kept;
    if (points.size() <= budget) {
        kept.resize(points.size());
        for (std::size_t i = 0; i < points.size(); ++i)
            kept[i] = i;
        return kept;
    }
    const std::size_t runs = std::max<std::size_t>(budget / 2, 1);
    kept.reserve(budget + 16);
    for (std::size_t run = 0; run < runs; ++run) {
        const std::size_t begin = points.size() * run / runs;
        const std::size_t end = points.size() * (run + 1) / runs;
        if (begin == end)
            continue;
        std::size_t low = begin;
        std::size_t high = begin;
        for (std::size_t i = begin; i < end; ++i) {
            if (points[i].value < points[low].value)
                low = i;
            if (points[i].value > points[high].value)
                high = i;
            if (points[i].broken != 0)
                kept.push_back(i);
        }
        kept.push_back(low);
        kept.push_back(high);
    }
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    return kept;
}

} // namespace pixadj::view
