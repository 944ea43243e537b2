/*
 * Blends two byte rows into a third by adding a rounded share of their difference to one of them.
 * The two entry points pick a loop by the plan's base row and guard count, so neither choice is
 * tested inside the loop. Each loop works in whole blocks, has mixReference recompute the bytes
 * whose difference is on the plan's guard list, and leaves the tail to blendTable. The plan is
 * only read, and nothing is kept between calls.
 */
#include "trainer/crossfade.h"

// The SSE2 and AVX2 kernels. SSE2 is the x86-64 baseline; the AVX2 functions
// carry their own target attribute, so this file needs no machine flags and
// the program still starts on processors without AVX2. The kernels do integer
// arithmetic only, so no floating point contraction can reach them.

#if defined(__x86_64__)

#include <immintrin.h>

namespace Crossfade::Detail {
namespace {

// Bytes are split into the even and odd bytes of 16-bit lanes, which avoids
// unpacking: d = previous - source fits a lane, and so does the offset r.
// Adding r to base byte-wise, modulo 256, gives the byte without packing.

/* (d c + 0x8000) >> 16, from the high product and bit 15 of the low one. */
__m128i offsetSse2(__m128i d, __m128i coefficient)
{
    // Bit 15 of the low half is the rounding carry, so ties go upward: with a coefficient of
    // 16384, d = 2 gives 0.5 and becomes 1, while d = -2 gives -0.5 and becomes 0.
    return _mm_add_epi16(_mm_mulhi_epi16(d, coefficient),
                         _mm_srli_epi16(_mm_mullo_epi16(d, coefficient), 15));
}

template<bool FromPrevious, int Guards>
void runSse2(const Plan &plan, const std::uint8_t *source, const std::uint8_t *previous,
             std::uint8_t *target, std::size_t count)
{
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    const __m128i coefficient = _mm_set1_epi16(plan.coefficient);
    // An array cannot have length zero; without guards the one element stays unset and is not
    // read.
    __m128i guards[Guards > 0 ? Guards : 1];
    for (int k = 0; k < Guards; ++k)
        guards[k] = _mm_set1_epi8(static_cast<char>(plan.guards[k]));

    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + i));
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(previous + i));
        const __m128i dEven = _mm_sub_epi16(_mm_and_si128(p, lowBytes), _mm_and_si128(s, lowBytes));
        const __m128i dOdd = _mm_sub_epi16(_mm_srli_epi16(p, 8), _mm_srli_epi16(s, 8));
        // A negative offset has ones in its high byte, so the even lanes are masked to keep them
        // out of their odd neighbours.
        const __m128i offsets = _mm_or_si128(_mm_and_si128(offsetSse2(dEven, coefficient), lowBytes),
                                             _mm_slli_epi16(offsetSse2(dOdd, coefficient), 8));
        // With s = 200, p = 10 and a coefficient of 16384, d = -190 gives r = -47, stored as 209;
        // 200 + 209 wraps to 153. A signed coefficient over 65536 spans at most half of d, so
        // results nearer p have to start from p, with a negative coefficient.
        __m128i out = _mm_add_epi8(FromPrevious ? p : s, offsets);

        if constexpr (Guards > 0) {
            // Saturation makes one of the two differences zero, so the OR is |s - p|, and a guard
            // matches whichever row is brighter.
            const __m128i magnitude = _mm_or_si128(_mm_subs_epu8(s, p), _mm_subs_epu8(p, s));
            __m128i doubtful = _mm_cmpeq_epi8(magnitude, guards[0]);
            for (int k = 1; k < Guards; ++k)
                doubtful = _mm_or_si128(doubtful, _mm_cmpeq_epi8(magnitude, guards[k]));
            if (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(doubtful))) {
                alignas(16) std::uint8_t sBytes[16], pBytes[16], tBytes[16];
                _mm_store_si128(reinterpret_cast<__m128i *>(sBytes), s);
                _mm_store_si128(reinterpret_cast<__m128i *>(pBytes), p);
                _mm_store_si128(reinterpret_cast<__m128i *>(tBytes), out);
                // Clears the lowest set bit each round: a mask of binary 10100 visits bytes 2 and
                // 4. The loop ends at zero, for which __builtin_ctz is undefined.
                for (; mask; mask &= mask - 1) {
                    const int j = __builtin_ctz(mask);
                    tBytes[j] = mixReference(sBytes[j], pBytes[j], plan.weight);
                }
                out = _mm_load_si128(reinterpret_cast<const __m128i *>(tBytes));
            }
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(target + i), out);
    }
    // Takes the last 0 to 15 bytes, or the whole row when it is shorter than a block.
    blendTable(plan, source + i, previous + i, target + i, count - i);
}

/* The same loop on 32 bytes; the offset is pmulhrsw, (d c + 0x4000) >> 15. */
template<bool FromPrevious, int Guards>
__attribute__((target("avx2"))) void
runAvx2(const Plan &plan, const std::uint8_t *source, const std::uint8_t *previous,
        std::uint8_t *target, std::size_t count)
{
    const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
    const __m256i coefficient = _mm256_set1_epi16(plan.coefficient);
    __m256i guards[Guards > 0 ? Guards : 1];
    for (int k = 0; k < Guards; ++k)
        guards[k] = _mm256_set1_epi8(static_cast<char>(plan.guards[k]));

    std::size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(source + i));
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(previous + i));
        const __m256i dEven = _mm256_sub_epi16(_mm256_and_si256(p, lowBytes), _mm256_and_si256(s, lowBytes));
        const __m256i dOdd = _mm256_sub_epi16(_mm256_srli_epi16(p, 8), _mm256_srli_epi16(s, 8));
        // The divisor here is 32768, not 65536: d = 100 with a coefficient of 16384 moves 50,
        // where the SSE2 loop moves 25. A plan's coefficient must therefore be scaled for the
        // kernel that runs it.
        const __m256i offsets =
                _mm256_or_si256(_mm256_and_si256(_mm256_mulhrs_epi16(dEven, coefficient), lowBytes),
                                _mm256_slli_epi16(_mm256_mulhrs_epi16(dOdd, coefficient), 8));
        __m256i out = _mm256_add_epi8(FromPrevious ? p : s, offsets);

        if constexpr (Guards > 0) {
            const __m256i magnitude = _mm256_or_si256(_mm256_subs_epu8(s, p), _mm256_subs_epu8(p, s));
            __m256i doubtful = _mm256_cmpeq_epi8(magnitude, guards[0]);
            for (int k = 1; k < Guards; ++k)
                doubtful = _mm256_or_si256(doubtful, _mm256_cmpeq_epi8(magnitude, guards[k]));
            if (!_mm256_testz_si256(doubtful, doubtful)) {
                alignas(32) std::uint8_t sBytes[32], pBytes[32], tBytes[32];
                _mm256_store_si256(reinterpret_cast<__m256i *>(sBytes), s);
                _mm256_store_si256(reinterpret_cast<__m256i *>(pBytes), p);
                _mm256_store_si256(reinterpret_cast<__m256i *>(tBytes), out);
                // Byte 31 lands in the sign bit, so the mask must be unsigned: as an int, mask - 1
                // would overflow when only that byte is set.
                for (auto mask = static_cast<unsigned>(_mm256_movemask_epi8(doubtful)); mask;
                     mask &= mask - 1) {
                    const int j = __builtin_ctz(mask);
                    tBytes[j] = mixReference(sBytes[j], pBytes[j], plan.weight);
                }
                out = _mm256_load_si256(reinterpret_cast<const __m256i *>(tBytes));
            }
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(target + i), out);
    }
    blendTable(plan, source + i, previous + i, target + i, count - i);
}

using Kernel = void (*)(const Plan &, const std::uint8_t *, const std::uint8_t *, std::uint8_t *,
                        std::size_t);

// Both tables need a column for each count from 0 to MaxGuards, so raising the limit means
// extending them together.
static_assert(Plan::MaxGuards == 4, "one instantiation per guard count");

/* Indexed by [fromPrevious][guardCount]. */
constexpr Kernel sse2Kernels[2][5] = {
    {runSse2<false, 0>, runSse2<false, 1>, runSse2<false, 2>, runSse2<false, 3>, runSse2<false, 4>},
    {runSse2<true, 0>, runSse2<true, 1>, runSse2<true, 2>, runSse2<true, 3>, runSse2<true, 4>},
};
constexpr Kernel avx2Kernels[2][5] = {
    {runAvx2<false, 0>, runAvx2<false, 1>, runAvx2<false, 2>, runAvx2<false, 3>, runAvx2<false, 4>},
    {runAvx2<true, 0>, runAvx2<true, 1>, runAvx2<true, 2>, runAvx2<true, 3>, runAvx2<true, 4>},
};

} // namespace

void blendSse2(const Plan &plan, const std::uint8_t *source, const std::uint8_t *previous,
               std::uint8_t *target, std::size_t count)
{
    sse2Kernels[plan.fromPrevious][plan.guardCount](plan, source, previous, target, count);
}

// Call only on a processor with AVX2; elsewhere its instructions fault.
void blendAvx2(const Plan &plan, const std::uint8_t *source, const std::uint8_t *previous,
               std::uint8_t *target, std::size_t count)
{
    avx2Kernels[plan.fromPrevious][plan.guardCount](plan, source, previous, target, count);
}

} // namespace Crossfade::Detail

#endif
