/*
 * Compares four planes block by block, exactly and without tolerance; EXPECT_EQ does not stop at a
 * mismatch, so one run shows them all.
 */
#include "support/SameBlockAverages.h"

#include <gtest/gtest.h>

namespace pixadj::test {

void expectSameBlockAverages(const BlockAverages& fast, const BlockAverages& literal, const AreaGrid& grid)
{
    for (uint32_t p = 0; p < 4; ++p) {
        for (uint32_t i = 0; i < grid.yDivision; ++i) {
            for (uint32_t j = 0; j < grid.xDivision; ++j)
                EXPECT_EQ(fast[p][i][j], literal[p][i][j]);
        }
    }
}

} // namespace pixadj::test
