#include "defect/SampleKernels.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#define PIXADJ_HAVE_SSE2_KERNELS 1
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
// by the two forms, flagged(at) telling whether the chunk at column at may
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

void sumRowsPlain(const uint16_t* samples, std::size_t stride, uint32_t rows, uint32_t pairs, uint64_t (&sums)[2])
{
    constexpr uint32_t MOST_PAIRS = 32768;
    for (uint32_t r = 0; r < rows; ++r) {
        const uint16_t* row = samples + r * stride;
        for (uint32_t p = 0; p < pairs; p += MOST_PAIRS) {
            uint32_t even = 0;
            uint32_t odd = 0;
            sumPairsPlain(row + 2 * std::size_t{p}, std::min(pairs - p, MOST_PAIRS), even, odd);
            sums[0] += even;
            sums[1] += odd;
        }
    }
}

#if defined(PIXADJ_HAVE_SSE2_KERNELS)

// Eight samples a step: a sample outside its band leaves a non-zero
// saturated difference, v - highest or lowest - v, exact for every 16-bit
// value.
__attribute__((target("sse2"))) uint32_t skipPassingSse2(const uint16_t* row, uint32_t x, uint32_t end,
                                                         const PassBand (&bands)[2])
{
    const auto lowest0 = static_cast<short>(bands[0].lowest);
    const auto lowest1 = static_cast<short>(bands[1].lowest);
    const auto highest0 = static_cast<short>(bands[0].highest);
    const auto highest1 = static_cast<short>(bands[1].highest);
    const __m128i lowest = _mm_setr_epi16(lowest0, lowest1, lowest0, lowest1, lowest0, lowest1, lowest0, lowest1);
    const __m128i highest =
        _mm_setr_epi16(highest0, highest1, highest0, highest1, highest0, highest1, highest0, highest1);
    const __m128i zero = _mm_setzero_si128();
    return skipChunks(
        x, end, [&](uint32_t at) __attribute__((target("sse2"))) {
            const uint16_t* chunk = row + at;
            __m128i outside = zero;
            for (uint32_t k = 0; k < SampleKernels::CHUNK; k += 8) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk + k));
                outside = _mm_or_si128(outside, _mm_or_si128(_mm_subs_epu16(v, highest), _mm_subs_epu16(lowest, v)));
            }
            return _mm_movemask_epi8(_mm_cmpeq_epi16(outside, zero)) != 0xFFFF;
        });
}

// Eight samples a step. Up to 16 steps of 12-bit samples sum in 16-bit
// lanes without overflow (16 x 4095 < 65536); the lanes of a group then go
// into 32-bit lanes of even and of odd samples, and those into the 64-bit
// sums before they can overflow. A group holding a larger sample is summed
// again in 32-bit lanes. The pairs after the last step are added plainly.
__attribute__((target("sse2"))) void sumRowsSse2(const uint16_t* samples, std::size_t stride, uint32_t rows,
                                                 uint32_t pairs, uint64_t (&sums)[2])
{
    constexpr uint32_t GROUP = 16;
    const uint32_t steps = pairs / 4;
    const uint32_t rest = pairs - 4 * steps;
    // A 32-bit lane takes at most 16 x 65535 a group: 4096 groups fit.
    constexpr uint32_t GROUPS_PER_FLUSH = 4096;
    const uint32_t groupsPerRow = (steps + GROUP - 1) / GROUP;
    const uint32_t rowsPerFlush = groupsPerRow == 0 ? rows : std::max<uint32_t>(1, GROUPS_PER_FLUSH / groupsPerRow);
    const __m128i lowHalf = _mm_set1_epi32(0xFFFF);
    const __m128i wide = _mm_set1_epi16(static_cast<short>(0xF000));
    const __m128i zero = _mm_setzero_si128();
    for (uint32_t r = 0; r < rows;) {
        const uint32_t batchEnd = r + std::min(rowsPerFlush, rows - r);
        __m128i even = zero;
        __m128i odd = zero;
        for (; r < batchEnd; ++r) {
            const __m128i* row = reinterpret_cast<const __m128i*>(samples + r * stride);
            for (uint32_t k = 0; k < steps; k += GROUP) {
                const uint32_t groupEnd = std::min(steps, k + GROUP);
                __m128i sum = zero;
                __m128i bits = zero;
                for (uint32_t step = k; step < groupEnd; ++step) {
                    const __m128i v = _mm_loadu_si128(row + step);
                    sum = _mm_add_epi16(sum, v);
                    bits = _mm_or_si128(bits, v);
                }
                if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(bits, wide), zero)) == 0xFFFF) {
                    even = _mm_add_epi32(even, _mm_and_si128(sum, lowHalf));
                    odd = _mm_add_epi32(odd, _mm_srli_epi32(sum, 16));
                    continue;
                }
                for (uint32_t step = k; step < groupEnd; ++step) {
                    const __m128i v = _mm_loadu_si128(row + step);
                    even = _mm_add_epi32(even, _mm_and_si128(v, lowHalf));
                    odd = _mm_add_epi32(odd, _mm_srli_epi32(v, 16));
                }
            }
            if (rest != 0) {
                uint32_t restEven = 0;
                uint32_t restOdd = 0;
                sumPairsPlain(samples + r * stride + 8 * std::size_t{steps}, rest, restEven, restOdd);
                sums[0] += restEven;
                sums[1] += restOdd;
            }
        }
        alignas(16) uint32_t lanes[2][4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), even);
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), odd);
        for (int lane = 0; lane < 4; ++lane) {
            sums[0] += lanes[0][lane];
            sums[1] += lanes[1][lane];
        }
    }
}

#endif

SampleKernels::Path& pathInUse()
{
    static SampleKernels::Path path =
        SampleKernels::haveSse2() ? SampleKernels::Path::Sse2 : SampleKernels::Path::Plain;
    return path;
}

} // namespace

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
    pathInUse() = path == Path::Sse2 && !haveSse2() ? Path::Plain : path;
    return before;
}

uint32_t SampleKernels::skipPassing(const uint16_t* row, uint32_t x, uint32_t end, const PassBand (&bands)[2])
{
#if defined(PIXADJ_HAVE_SSE2_KERNELS)
    if (pathInUse() == Path::Sse2)
        return skipPassingSse2(row, x, end, bands);
#endif
    return skipPassingPlain(row, x, end, bands);
}

void SampleKernels::sumRows(const uint16_t* samples, std::size_t stride, uint32_t rows, uint32_t pairs,
                            uint64_t (&sums)[2])
{
#if defined(PIXADJ_HAVE_SSE2_KERNELS)
    if (pathInUse() == Path::Sse2) {
        sumRowsSse2(samples, stride, rows, pairs, sums);
        return;
    }
#endif
    sumRowsPlain(samples, stride, rows, pairs, sums);
}

} // namespace pixadj
