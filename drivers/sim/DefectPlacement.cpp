/*
 * Turns a sensor's defect settings into sites and then into single pixels. place keeps the sites
 * given by hand, then draws random ones and tests each candidate against everything placed so far
 * through a grid of cells. pixelsOf expands the sites and sorts the pixels by row and column. The
 * same settings give the same result.
 */
#include "DefectPlacement.h"

#include <algorithm>
#include <unordered_map>

#include "SensorGeometry.h"
#include "SplitMix.h"

namespace ovxsim {

namespace {

// The cell size affects only how many boxes a search looks at, not which positions are accepted.
constexpr uint32_t CELL = 16;
constexpr uint32_t ATTEMPTS = 1000;

struct Box {
    uint32_t x0, y0, x1, y1; // inclusive
};

// The second corner is inclusive, so a pair spans x to x + 2 and a cluster covers 3 x 3 pixels.
Box boxOf(const DefectSpec& site)
{
    const uint32_t w = site.kind == DefectKind::pair || site.kind == DefectKind::cluster ? 2 : 0;
    const uint32_t h = site.kind == DefectKind::cluster ? 2 : 0;
    return {site.x, site.y, site.x + w, site.y + h};
}

// Distance between two inclusive ranges: 5 to 7 and 10 to 12 give 3, touching ranges 1,
// overlapping ones 0. Comparing first keeps the unsigned subtraction from wrapping.
uint32_t gap(uint32_t a0, uint32_t a1, uint32_t b0, uint32_t b1)
{
    if (b0 > a1)
        return b0 - a1;
    if (a0 > b1)
        return a0 - b1;
    return 0;
}

// The boxes placed so far, bucketed by CELL x CELL cells of the picture.
class Occupancy {
public:
    // A box is entered in every cell it touches, so a search finds it from any side. Cells hold
    // indices because the vector may move its boxes as it grows.
    void add(const Box& box)
    {
        boxes_.push_back(box);
        for (uint32_t cy = box.y0 / CELL; cy <= box.y1 / CELL; ++cy)
            for (uint32_t cx = box.x0 / CELL; cx <= box.x1 / CELL; ++cx)
                cells_[key(cx, cy)].push_back(boxes_.size() - 1);
    }

    bool isClear(const Box& box) const
    {
        // The search covers the box widened by the clearance on each side, cut off at 0 because
        // the coordinates are unsigned.
        const uint32_t cx0 = box.x0 > DefectPlacement::CLEARANCE ? (box.x0 - DefectPlacement::CLEARANCE) / CELL : 0;
        const uint32_t cy0 = box.y0 > DefectPlacement::CLEARANCE ? (box.y0 - DefectPlacement::CLEARANCE) / CELL : 0;
        const uint32_t cx1 = (box.x1 + DefectPlacement::CLEARANCE) / CELL;
        const uint32_t cy1 = (box.y1 + DefectPlacement::CLEARANCE) / CELL;
        for (uint32_t cy = cy0; cy <= cy1; ++cy) {
            for (uint32_t cx = cx0; cx <= cx1; ++cx) {
                const auto cell = cells_.find(key(cx, cy));
                if (cell == cells_.end())
                    continue;
                for (std::size_t index : cell->second) {
                    const Box& other = boxes_[index];
                    // Two boxes conflict only when both gaps are within the clearance; being
                    // farther apart along one axis is enough. A box met again in another cell just
                    // gives the same answer.
                    if (gap(box.x0, box.x1, other.x0, other.x1) <= DefectPlacement::CLEARANCE &&
                        gap(box.y0, box.y1, other.y0, other.y1) <= DefectPlacement::CLEARANCE)
                        return false;
                }
            }
        }
        return true;
    }

private:
    // The row takes the upper 32 bits, so different cells cannot share a key.
    static uint64_t key(uint32_t cx, uint32_t cy) { return (static_cast<uint64_t>(cy) << 32) | cx; }

    std::vector<Box> boxes_;
    std::unordered_map<uint64_t, std::vector<std::size_t>> cells_;
};

} // namespace

std::optional<std::vector<DefectSpec>> DefectPlacement::place(const SensorSettings& settings, std::string& error)
{
    std::vector<DefectSpec> sites = settings.defects;
    Occupancy occupancy;
    // Sites given by hand are taken as they are, without a clearance check among themselves, but
    // the random ones keep clear of them.
    for (const DefectSpec& site : sites)
        occupancy.add(boxOf(site));

    // A stream of its own, so that the noise settings never move a defect.
    SplitMix random(settings.seed ^ 0xD1F3C7A5B0E29468ull);
    for (std::size_t i = 0; i < settings.random.size(); ++i) {
        const RandomDefectSpec& recipe = settings.random[i];
        // Placed at the origin, the site's far corner is its extent, for instance 2 and 0 for a
        // pair.
        DefectSpec site{0, 0, recipe.kind, recipe.strength};
        const Box extent = boxOf(site);
        const uint64_t spanX = static_cast<uint64_t>(SENSOR_WIDTH) - extent.x1;
        const uint64_t spanY = static_cast<uint64_t>(SENSOR_HEIGHT) - extent.y1;
        // Strictly greater, so the subtractions below stay positive and there is at least one
        // position to draw. With a width of 100, a margin of 10 and a pair, the span is 98 and x
        // is drawn from 78 values starting at 10.
        const bool fits = spanX > 2ull * settings.margin && spanY > 2ull * settings.margin;
        for (uint32_t n = 0; n < recipe.count; ++n) {
            bool placed = false;
            // When the site cannot fit, the loop does not run at all and the error below is
            // reported at once.
            for (uint32_t attempt = 0; fits && attempt < ATTEMPTS && !placed; ++attempt) {
                // x is drawn before y in separate statements, which fixes the order of the draws
                // and so the placement for a given seed.
                site.x = settings.margin + random.below(static_cast<uint32_t>(spanX - 2ull * settings.margin));
                site.y = settings.margin + random.below(static_cast<uint32_t>(spanY - 2ull * settings.margin));
                placed = occupancy.isClear(boxOf(site));
            }
            // One defect without room fails the whole placement; the sites found so far are not
            // returned.
            if (!placed) {
                error = "sensor.random[" + std::to_string(i) + "]: no room for " + std::to_string(recipe.count) +
                        " defects clear of the others";
                return std::nullopt;
            }
            // Entered before the next draw, so random defects also keep clear of each other.
            occupancy.add(boxOf(site));
            sites.push_back(site);
        }
    }
    return sites;
}

std::vector<DefectPixel> DefectPlacement::pixelsOf(const std::vector<DefectSpec>& sites)
{
    std::vector<DefectPixel> pixels;
    for (const DefectSpec& site : sites) {
        switch (site.kind) {
        case DefectKind::pair:
            pixels.push_back({site.x, site.y, DefectKind::dark, site.strength});
            pixels.push_back({site.x + 2, site.y, DefectKind::dark, site.strength});
            break;
        // A cluster becomes nine dark pixels, so the result holds neither pairs nor clusters, only
        // kinds that apply to a single pixel.
        case DefectKind::cluster:
            for (uint32_t dy = 0; dy < 3; ++dy)
                for (uint32_t dx = 0; dx < 3; ++dx)
                    pixels.push_back({site.x + dx, site.y + dy, DefectKind::dark, site.strength});
            break;
        default:
            pixels.push_back({site.x, site.y, site.kind, site.strength});
            break;
        }
    }
    // Row first, then column. The stable sort leaves pixels at the same position in the order of
    // their sites, so the result is fully determined.
    std::stable_sort(pixels.begin(), pixels.end(),
                     [](const DefectPixel& a, const DefectPixel& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    return pixels;
}

} // namespace ovxsim
