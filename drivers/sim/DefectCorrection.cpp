/*
 * Replaces listed pixels in two passes: the first works out all new values from the unchanged
 * frame, the second writes them. meanOf serves both directions, with the column asked only when
 * the row gives nothing.
 */
#include "DefectCorrection.h"

namespace ovxsim {

namespace {

// The mean of the usable ones of two neighbours, rounded half up; false when
// neither is usable.
[[nodiscard]] bool meanOf(bool firstOk, uint16_t first, bool secondOk, uint16_t second, uint16_t& value)
{
    // The sum is formed in int, so it cannot overflow; 10 and 13 give 24 / 2 = 12.
    if (firstOk && secondOk)
        value = static_cast<uint16_t>((first + second + 1) / 2);
    else if (firstOk)
        value = first;
    else if (secondOk)
        value = second;
    else
        return false;
    return true;
}

} // namespace

void DefectCorrection::apply(const std::vector<ListedPixel>& listed, PackedFrame& frame)
{
    struct Replacement {
        uint32_t x, y;
        uint16_t value;
    };
    std::vector<Replacement> replacements;
    replacements.reserve(listed.size());
    for (const ListedPixel& p : listed) {
        // Entries outside the picture are skipped.
        if (p.x >= frame.width() || p.y >= frame.height())
            continue;
        const bool leftOk = !p.leftUnusable && p.x >= 2;
        const bool rightOk = !p.rightUnusable && p.x + 2 < frame.width();
        uint16_t value = 0;
        // A neighbour is read only when usable, so x - 2 is never evaluated below zero.
        if (meanOf(leftOk, leftOk ? frame.get(p.x - 2, p.y) : 0, rightOk, rightOk ? frame.get(p.x + 2, p.y) : 0,
                   value)) {
            replacements.push_back({p.x, p.y, value});
            continue;
        }
        const bool upOk = p.y >= 2;
        const bool downOk = p.y + 2 < frame.height();
        // With no usable neighbour in either direction the pixel keeps its value.
        if (meanOf(upOk, upOk ? frame.get(p.x, p.y - 2) : 0, downOk, downOk ? frame.get(p.x, p.y + 2) : 0, value))
            replacements.push_back({p.x, p.y, value});
    }
    for (const Replacement& r : replacements)
        frame.set(r.x, r.y, r.value);
}

} // namespace ovxsim
