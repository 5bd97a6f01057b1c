#pragma once

#include <cstddef>
#include <cstdint>

#include "defect/DeviationJudge.h"

namespace pixadj {

// The inner loops of a scan and of the plane averages over rows of samples,
// in three forms with the same results: SSE2 where the processor has it, MMX
// for one with MMX only (the line's older PCs: Pentium II and III, Athlon),
// and plain 32-bit integer code for one without either (Pentium Pro). The
// form is chosen once, by the processor, on first use.
class SampleKernels {
public:
    enum class Path {
        Plain,
        Mmx,
        Sse2
    };

    // Samples a chunk holds: a scan skips whole chunks that pass.
    static constexpr uint32_t CHUNK = 64;

    // The form in use.
    static Path path();

    // Whether this processor runs the MMX and the SSE2 form.
    static bool haveMmx();
    static bool haveSse2();

    // Makes the form in use path (tests, benchmarks), or the best form below
    // it that the processor has. Returns the form in use before.
    static Path usePath(Path path);

    // From column x of row, the first column (x, x + CHUNK, ...) from which
    // the next CHUNK samples, all before end, may hold one outside its band;
    // every sample before it passes. bands[0] holds for the columns of x's
    // parity, bands[1] for the others. When fewer than CHUNK samples are
    // left to judge, returns their first column, the last column when only
    // that one is left, or end when they pass.
    static uint32_t skipPassing(const uint16_t* row, uint32_t x, uint32_t end, const PassBand (&bands)[2]);

    // Adds, over rows rows (row k at samples + k x stride), the first
    // columns samples of each row: those of even index to sums[0], those of
    // odd index to sums[1].
    static void sumRows(const uint16_t* samples, std::size_t stride, uint32_t rows, uint32_t columns,
                        uint64_t (&sums)[2]);
};

} // namespace pixadj
