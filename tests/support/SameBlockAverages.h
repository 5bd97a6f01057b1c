#pragma once

#include "defect/AreaGrid.h"
#include "defect/AreaScan.h"

namespace pixadj::test {

// Expects the fast block averages of every plane to equal the literal ones
// over the grid's blocks.
void expectSameBlockAverages(const BlockAverages& fast, const BlockAverages& literal, const AreaGrid& grid);

} // namespace pixadj::test
