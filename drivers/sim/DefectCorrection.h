#pragma once

#include <vector>

#include "DefectTableDecoder.h"
#include "PackedFrame.h"

namespace ovxsim {

// The camera's correction of the pixels its defect table lists. A listed pixel
// takes the mean (rounded half up) of its same-colour row neighbours two
// columns left and right; only the other one where the table marks a side
// unusable (or it lies off the picture); and the mean of its same-colour
// neighbours two rows above and below where neither side can be used. Every
// new value is computed from the frame as read out, before any pixel is
// replaced, so the order of the table does not matter.
class DefectCorrection {
public:
    static void apply(const std::vector<ListedPixel>& listed, PackedFrame& frame);
};

} // namespace ovxsim
