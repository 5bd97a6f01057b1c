#include "defect/SampleKernels.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#include <mmintrin.h>
#define PIXADJ_HAVE_VECTOR_KERNELS 1
#endif

namespace pixadj {

namespace {

uint32_t loadPair(const uint16_t* samples)
{
    uint32_t word = 0;
    std::memcpy(&word, samples, sizeof word);
    return word;
}

// The first column from which a chunk of CHUNK samples starting there (the
// last whole chunk before end, moved back to x's parity, when fewer than
// CHUNK remain) holds a flagged sample: the loop over whole chunks shared
// by every form, flagged(at) telling whether the chunk at column at may
// hold a sample outside its band.
template <typename Flagged>
__attribute__((always_inline)) inline uint32_t skipChunks(uint32_t x, uint32_t end, Flagged&& flagged)
{
    const uint32_t start = x;
    for (; end - x >= SampleKernels::CHUNK; x += SampleKernels::CHUNK) {
        if (flagged(x))
            return x;
    }
    if (x == end || end - start < SampleKernels::CHUNK)
        return x;
    // The rest: the last CHUNK samples, which overlap samples that passed
    // already, from a column of x's parity (never before start, since a
    // whole chunk fitted). Moved back one column, they leave the last one,
    // which the caller then judges alone.
    const uint32_t last = end - SampleKernels::CHUNK;
    const uint32_t back = (last - x) & 1;
    if (flagged(last - back))
        return x;
    return end - back;
}

// Plain 32-bit code: a word holds two samples, each in a 16-bit lane (the
// first in the low half). For a lane value v below 0x1000 (12 bits), with
// lowest and highest clipped to 0x1000 and 0x0FFF:
//   v + (0x4000 - lowest) has bit 14 clear exactly when v < lowest, and
//   v + (0x3FFF - highest) has bit 14 set exactly when v > highest,
// neither carrying into the next lane. A larger v sets bit 14 or 15 of the
// second sum, or carries out of its lane leaving bit 14 of the first clear:
// either flags the chunk, whose samples the caller then judges one by one.
uint32_t skipPassingPlain(const uint16_t* row, uint32_t x, uint32_t end, const PassBand (&bands)[2])
{
    auto lanes = [&](auto constant) { return constant(bands[0]) | constant(bands[1]) << 16; };
    const uint32_t lowTest =
        lanes([](const PassBand& band) { return 0x4000u - std::min<uint32_t>(band.lowest, 0x1000); });
    const uint32_t highTest =
        lanes([](const PassBand& band) { return 0x3FFFu - std::min<uint32_t>(band.highest, 0x0FFF); });
    return skipChunks(x, end, [&](uint32_t at) {
        const uint16_t* chunk = row + at;
        uint32_t notBelow = ~0u;
        uint32_t above = 0;
#pragma GCC unroll 32
        for (uint32_t k = 0; k < SampleKernels::CHUNK; k += 2) {
            const uint32_t pair = loadPair(chunk + k);
            notBelow &= pair + lowTest;
            above |= pair + highTest;
        }
        return ((~notBelow & 0x40004000u) | (above & 0xC000C000u)) != 0;
    });
}

// Sixteen pairs of 12-bit samples sum in the two lanes of one word without
// a carry between them (16 x 4095 < 65536); a group holding a larger sample
// is summed sample by sample. pairs is at most 32768, so that the 32-bit
// sums of a row cannot overflow.
void sumPairsPlain(const uint16_t* samples, uint32_t pairs, uint32_t& even, uint32_t& odd)
{
    constexpr uint32_t GROUP = 16;
    uint32_t p = 0;
    for (; pairs - p >= GROUP; p += GROUP) {
        const uint16_t* group = samples + 2 * std::size_t{p};
        uint32_t sum = 0;
        uint32_t bits = 0;
#pragma GCC unroll 16
        for (std::size_t k = 0; k < GROUP; ++k) {
            const uint32_t pair = loadPair(group + 2 * k);
            sum += pair;
            bits |= pair;
        }
        if ((bits & 0xF000F000u) == 0) {
            even += sum & 0xFFFFu;
            odd += sum >> 16;
            continue;
        }
        for (std::size_t k = 0; k < GROUP; ++k) {
            even += group[2 * k];
            odd += group[2 * k + 1];
        }
    }
    for (; p < pairs; ++p) {
        even += samples[2 * std::size_t{p}];
        odd += samples[2 * std::size_t{p} + 1];
    }
}

void sumRowsPlain(const uint16_t* samples, std::size_t stride, uint32_t rows, uint32_t columns, uint64_t (&sums)[2])
{
    constexpr uint32_t MOST_PAIRS = 32768;
    const uint32_t pairs = columns / 2;
    for (uint32_t r = 0; r < rows; ++r) {
        const uint16_t* row = samples + r * stride;
        for (uint32_t p = 0; p < pairs; p += MOST_PAIRS) {
            uint32_t even = 0;
            uint32_t odd = 0;
            sumPairsPlain(row + 2 * std::size_t{p}, std::min(pairs - p, MOST_PAIRS), even, odd);
            sums[0] += even;
            sums[1] += odd;
        }
        if (columns % 2 != 0)
            sums[0] += row[columns - 1];
    }
}

#if defined(PIXADJ_HAVE_VECTOR_KERNELS)

// The vector forms share their loops (skipVector, sumVector); what differs
// is the register, in Lanes: 16-bit lanes alternating between the even and
// the odd samples of a row (a vector is a whole number of pairs), and the
// same register seen as 32-bit lanes, each the pair of an even sample (low
// half) and an odd one. Every operation carries its instruction set, and
// the kernels that use them are flattened into functions of that set, so
// that no vector instruction reaches other code.

// The shared loops and their lambdas pass vectors by value without being
// of an instruction set that has them, which GCC warns changes the calling
// convention on i686; they never meet a call boundary: flattened away.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#define PIXADJ_SSE2 __attribute__((target("sse2")))
#define PIXADJ_MMX __attribute__((target("mmx")))

struct Sse2Lanes {
    using Vector = __m128i;
    static constexpr uint32_t PAIRS = 4;

    PIXADJ_SSE2 static Vector load(const uint16_t* samples)
    {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples));
    }
    PIXADJ_SSE2 static Vector zero() { return _mm_setzero_si128(); }
    PIXADJ_SSE2 static Vector pairsOf(uint16_t even, uint16_t odd)
    {
        return _mm_set1_epi32(static_cast<int>(uint32_t{even} | uint32_t{odd} << 16));
    }
    PIXADJ_SSE2 static Vector add16(Vector a, Vector b) { return _mm_add_epi16(a, b); }
    PIXADJ_SSE2 static Vector subSaturated16(Vector a, Vector b) { return _mm_subs_epu16(a, b); }
    PIXADJ_SSE2 static Vector either(Vector a, Vector b) { return _mm_or_si128(a, b); }
    PIXADJ_SSE2 static Vector both(Vector a, Vector b) { return _mm_and_si128(a, b); }
    // All ones in the lanes of the last n pairs (0 < n < PAIRS), else 0.
    PIXADJ_SSE2 static Vector lastPairs(uint32_t n)
    {
        return _mm_cmpgt_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(static_cast<int>(PAIRS - 1 - n)));
    }
    PIXADJ_SSE2 static bool anyLane(Vector v)
    {
        return _mm_movemask_epi8(_mm_cmpeq_epi16(v, _mm_setzero_si128())) != 0xFFFF;
    }
    PIXADJ_SSE2 static bool anyFull16(Vector a, Vector b)
    {
        const Vector full = _mm_set1_epi16(-1);
        return _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(a, full), _mm_cmpeq_epi16(b, full))) != 0;
    }
    // Adds count pairs of steps from samples on, saturating: the first step
    // of each to first, the second to second (count > 0).
    PIXADJ_SSE2 static void addStepPairs(Vector& first, Vector& second, const uint16_t* samples, uint32_t count)
    {
        for (uint32_t k = 0; k < count; ++k, samples += std::size_t{4} * PAIRS) {
            first = _mm_adds_epu16(first, load(samples));
            second = _mm_adds_epu16(second, load(samples + std::size_t{2} * PAIRS));
        }
    }
    PIXADJ_SSE2 static Vector evenOf(Vector v) { return _mm_and_si128(v, _mm_set1_epi32(0xFFFF)); }
    PIXADJ_SSE2 static Vector oddOf(Vector v) { return _mm_srli_epi32(v, 16); }
    PIXADJ_SSE2 static Vector add32(Vector a, Vector b) { return _mm_add_epi32(a, b); }
    PIXADJ_SSE2 static uint64_t total32(Vector v)
    {
        alignas(16) uint32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
        return uint64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
    }
    static void done() {}
};

// MMX shares its registers with the x87: each kernel ends with EMMS, which
// leaves them to floating point again.
struct MmxLanes {
    using Vector = __m64;
    static constexpr uint32_t PAIRS = 2;

    // A vector at any address that may alias the samples. A packed struct,
    // as the compilers' own unaligned loads have it: an under-aligned typedef
    // of __m64 still counts as 8-byte aligned to the sanitizer.
    struct __attribute__((__packed__, __may_alias__)) Unaligned {
        __m64 vector;
    };
    PIXADJ_MMX static Vector load(const uint16_t* samples)
    {
        return reinterpret_cast<const Unaligned*>(samples)->vector;
    }
    PIXADJ_MMX static Vector zero() { return _mm_setzero_si64(); }
    PIXADJ_MMX static Vector pairsOf(uint16_t even, uint16_t odd)
    {
        return _mm_set1_pi32(static_cast<int>(uint32_t{even} | uint32_t{odd} << 16));
    }
    PIXADJ_MMX static Vector add16(Vector a, Vector b) { return _mm_add_pi16(a, b); }
    PIXADJ_MMX static Vector subSaturated16(Vector a, Vector b) { return _mm_subs_pu16(a, b); }
    PIXADJ_MMX static Vector either(Vector a, Vector b) { return _mm_or_si64(a, b); }
    PIXADJ_MMX static Vector both(Vector a, Vector b) { return _mm_and_si64(a, b); }
    PIXADJ_MMX static Vector lastPairs(uint32_t n)
    {
        return _mm_cmpgt_pi32(_mm_setr_pi32(0, 1), _mm_set1_pi32(static_cast<int>(PAIRS - 1 - n)));
    }
    PIXADJ_MMX static bool anyLane(Vector v) { return _mm_cvtsi64_si32(_mm_or_si64(v, _mm_srli_si64(v, 32))) != 0; }
    PIXADJ_MMX static bool anyFull16(Vector a, Vector b)
    {
        const Vector full = _mm_set1_pi16(-1);
        return anyLane(_mm_or_si64(_mm_cmpeq_pi16(a, full), _mm_cmpeq_pi16(b, full)));
    }
    // Written with intrinsics, GCC copies each accumulator twice a step in
    // this loop: it is written in assembly.
    PIXADJ_MMX static void addStepPairs(Vector& first, Vector& second, const uint16_t* samples, uint32_t count)
    {
        const uint16_t* end = samples + std::size_t{count} * 4 * PAIRS;
        __asm__("1:\n\t"
                "paddusw (%[samples]), %[first]\n\t"
                "paddusw 8(%[samples]), %[second]\n\t"
                "add $16, %[samples]\n\t"
                "cmp %[end], %[samples]\n\t"
                "jb 1b"
                : [first] "+y"(first), [second] "+y"(second), [samples] "+r"(samples)
                : [end] "r"(end)
                : "cc", "memory");
    }
    PIXADJ_MMX static Vector evenOf(Vector v) { return _mm_and_si64(v, _mm_set1_pi32(0xFFFF)); }
    PIXADJ_MMX static Vector oddOf(Vector v) { return _mm_srli_pi32(v, 16); }
    PIXADJ_MMX static Vector add32(Vector a, Vector b) { return _mm_add_pi32(a, b); }
    PIXADJ_MMX static uint64_t total32(Vector v)
    {
        return uint64_t{static_cast<uint32_t>(_mm_cvtsi64_si32(v))} +
               static_cast<uint32_t>(_mm_cvtsi64_si32(_mm_srli_si64(v, 32)));
    }
    PIXADJ_MMX static void done() { _mm_empty(); }
};

// A sample v lies in its band lowest..highest exactly when (v - lowest)
// modulo 65536 is at most highest - lowest: a sample below the band wraps
// round to more than that. So a step adds the lanes' -lowest and takes the
// span off, saturating, which leaves a lane non-zero exactly when its
// sample is outside. An empty band has no span: the caller judges it.
template <typename Lanes>
__attribute__((always_inline)) inline uint32_t skipVector(const uint16_t* row, uint32_t x, uint32_t end,
                                                          const PassBand (&bands)[2])
{
    using Vector = typename Lanes::Vector;
    constexpr uint32_t SAMPLES = 2 * Lanes::PAIRS;
    const Vector offset =
        Lanes::pairsOf(static_cast<uint16_t>(-bands[0].lowest), static_cast<uint16_t>(-bands[1].lowest));
    const Vector span = Lanes::pairsOf(static_cast<uint16_t>(bands[0].highest - bands[0].lowest),
                                       static_cast<uint16_t>(bands[1].highest - bands[1].lowest));
    const uint32_t stop = skipChunks(x, end, [&](uint32_t at) {
        const uint16_t* chunk = row + at;
        Vector outside = Lanes::zero();
#pragma GCC unroll 16
        for (uint32_t k = 0; k < SampleKernels::CHUNK; k += SAMPLES) {
            const Vector v = Lanes::load(chunk + k);
            outside = Lanes::either(outside, Lanes::subSaturated16(Lanes::add16(v, offset), span));
        }
        return Lanes::anyLane(outside);
    });
    Lanes::done();
    return stop;
}

// A step a vector. Two accumulators of 16-bit lanes take up to 16 steps
// each with saturating additions (16 x 4095 < 65535): a lane that never
// reached 65535 holds the exact sum, and a lane that saturated stays at
// 65535. A group in which a lane reached it (a sample beyond 12 bits) is
// summed again in 32-bit lanes. What a row has after its last pair of
// steps goes straight into the 32-bit lanes: a step left over, and the
// pairs after the last step, from the row's last whole vector that starts
// at an even column with the lanes before them masked off; a last sample
// without its pair is added alone. The 32-bit lanes go into the 64-bit sums
// before they can overflow.
template <typename Lanes>
__attribute__((always_inline)) inline void sumVector(const uint16_t* samples, std::size_t stride, uint32_t rows,
                                                     uint32_t columns, uint64_t (&sums)[2])
{
    using Vector = typename Lanes::Vector;
    constexpr uint32_t SAMPLES = 2 * Lanes::PAIRS;
    constexpr uint32_t GROUP = 32;
    // A 32-bit lane takes at most 32 x 65535 a group (or from a row's last
    // two vectors): 2048 groups fit.
    constexpr uint32_t GROUPS_PER_FLUSH = 2048;
    const uint32_t steps = columns / SAMPLES;
    const uint32_t stepPairs = steps / 2;
    const bool stepLeft = steps % 2 != 0;
    const uint32_t restPairs = (columns - SAMPLES * steps) / 2;
    const std::size_t restAt = std::size_t{SAMPLES} * steps + std::size_t{2} * restPairs - SAMPLES;
    const Vector restLanes = Lanes::lastPairs(restPairs);
    const bool lastAlone = columns % 2 != 0;
    Vector even = Lanes::zero();
    Vector odd = Lanes::zero();
    uint64_t alone = 0;
    uint32_t groups = 0;
    auto count = [&] {
        if (groups == GROUPS_PER_FLUSH) {
            sums[0] += Lanes::total32(even);
            sums[1] += Lanes::total32(odd);
            even = Lanes::zero();
            odd = Lanes::zero();
            groups = 0;
        }
        ++groups;
    };
    auto addWide = [&](Vector v) {
        even = Lanes::add32(even, Lanes::evenOf(v));
        odd = Lanes::add32(odd, Lanes::oddOf(v));
    };
    for (uint32_t r = 0; r < rows; ++r) {
        const uint16_t* row = samples + r * stride;
        auto at = [row](uint32_t step) { return row + std::size_t{step} * SAMPLES; };
        for (uint32_t k = 0; k < stepPairs; k += GROUP / 2) {
            count();
            const uint32_t groupEnd = 2 * std::min(stepPairs, k + GROUP / 2);
            Vector first = Lanes::zero();
            Vector second = Lanes::zero();
            Lanes::addStepPairs(first, second, at(2 * k), groupEnd / 2 - k);
            if (!Lanes::anyFull16(first, second)) {
                even = Lanes::add32(even, Lanes::add32(Lanes::evenOf(first), Lanes::evenOf(second)));
                odd = Lanes::add32(odd, Lanes::add32(Lanes::oddOf(first), Lanes::oddOf(second)));
                continue;
            }
            for (uint32_t step = 2 * k; step < groupEnd; ++step)
                addWide(Lanes::load(at(step)));
        }
        if (stepLeft || restPairs != 0) {
            count();
            if (stepLeft)
                addWide(Lanes::load(at(steps - 1)));
            if (restPairs != 0)
                addWide(Lanes::both(Lanes::load(row + restAt), restLanes));
        }
        if (lastAlone)
            alone += row[columns - 1];
    }
    sums[0] += Lanes::total32(even) + alone;
    sums[1] += Lanes::total32(odd);
    Lanes::done();
}

PIXADJ_SSE2 __attribute__((flatten)) uint32_t skipPassingSse2(const uint16_t* row, uint32_t x, uint32_t end,
                                                              const PassBand (&bands)[2])
{
    return skipVector<Sse2Lanes>(row, x, end, bands);
}

PIXADJ_MMX __attribute__((flatten)) uint32_t skipPassingMmx(const uint16_t* row, uint32_t x, uint32_t end,
                                                            const PassBand (&bands)[2])
{
    return skipVector<MmxLanes>(row, x, end, bands);
}

PIXADJ_SSE2 __attribute__((flatten)) void sumRowsSse2(const uint16_t* samples, std::size_t stride, uint32_t rows,
                                                      uint32_t columns, uint64_t (&sums)[2])
{
    sumVector<Sse2Lanes>(samples, stride, rows, columns, sums);
}

PIXADJ_MMX __attribute__((flatten)) void sumRowsMmx(const uint16_t* samples, std::size_t stride, uint32_t rows,
                                                    uint32_t columns, uint64_t (&sums)[2])
{
    sumVector<MmxLanes>(samples, stride, rows, columns, sums);
}

#undef PIXADJ_SSE2
#undef PIXADJ_MMX

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif

SampleKernels::Path bestPathUpTo(SampleKernels::Path path)
{
    if (path == SampleKernels::Path::Sse2 && !SampleKernels::haveSse2())
        path = SampleKernels::Path::Mmx;
    if (path == SampleKernels::Path::Mmx && !SampleKernels::haveMmx())
        path = SampleKernels::Path::Plain;
    return path;
}

SampleKernels::Path& pathInUse()
{
    static SampleKernels::Path path = bestPathUpTo(SampleKernels::Path::Sse2);
    return path;
}

bool emptyBand(const PassBand& band)
{
    return band.lowest > band.highest;
}

} // namespace

bool SampleKernels::haveMmx()
{
#if defined(__x86_64__)
    return true;
#elif defined(__i386__)
    static const bool have = __builtin_cpu_supports("mmx");
    return have;
#else
    return false;
#endif
}

bool SampleKernels::haveSse2()
{
#if defined(__x86_64__)
    return true;
#elif defined(__i386__)
    static const bool have = __builtin_cpu_supports("sse2");
    return have;
#else
    return false;
#endif
}

SampleKernels::Path SampleKernels::path()
{
    return pathInUse();
}

SampleKernels::Path SampleKernels::usePath(Path path)
{
    const Path before = pathInUse();
    pathInUse() = bestPathUpTo(path);
    return before;
}

uint32_t SampleKernels::skipPassing(const uint16_t* row, uint32_t x, uint32_t end, const PassBand (&bands)[2])
{
#if defined(PIXADJ_HAVE_VECTOR_KERNELS)
    const Path path = pathInUse();
    if (path != Path::Plain) {
        // An empty band fails every sample: judged one by one.
        if (emptyBand(bands[0]) || emptyBand(bands[1]))
            return x;
        return path == Path::Sse2 ? skipPassingSse2(row, x, end, bands) : skipPassingMmx(row, x, end, bands);
    }
#endif
    return skipPassingPlain(row, x, end, bands);
}

void SampleKernels::sumRows(const uint16_t* samples, std::size_t stride, uint32_t rows, uint32_t columns,
                            uint64_t (&sums)[2])
{
#if defined(PIXADJ_HAVE_VECTOR_KERNELS)
    // A row shorter than a vector is summed plainly.
    const Path path = pathInUse();
    if (path == Path::Sse2 && columns >= 2 * Sse2Lanes::PAIRS) {
        sumRowsSse2(samples, stride, rows, columns, sums);
        return;
    }
    if (path != Path::Plain && columns >= 2 * MmxLanes::PAIRS) {
        sumRowsMmx(samples, stride, rows, columns, sums);
        return;
    }
#endif
    sumRowsPlain(samples, stride, rows, columns, sums);
}

} // namespace pixadj
