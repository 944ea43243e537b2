#include "platform/screenpixels.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace Platform {
namespace {

void convertPlain(const unsigned char *in, QRgb *out, std::size_t pixels)
{
    for (std::size_t i = 0; i < pixels; ++i, in += 3)
        out[i] = qRgb(in[0], in[1], in[2]);
}

#if defined(__x86_64__)
// Four pixels a step: one 16-byte load, one shuffle into blue, green, red, 0
// order, and the alpha byte set. Each load reads 4 bytes past the 12 it uses,
// so the loop stops while those are still pixels of this run.
__attribute__((target("ssse3"))) void convertSsse3(const unsigned char *in, QRgb *out, std::size_t pixels)
{
    const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    std::size_t i = 0;
    for (; i + 6 <= pixels; i += 4) {
        const __m128i rgb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 3 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i),
                         _mm_or_si128(_mm_shuffle_epi8(rgb, order), alpha));
    }
    convertPlain(in + 3 * i, out + i, pixels - i);
}
#endif

using Converter = void (*)(const unsigned char *, QRgb *, std::size_t);

Converter bestConverter()
{
#if defined(__x86_64__)
    if (__builtin_cpu_supports("ssse3"))
        return convertSsse3;
#endif
    return convertPlain;
}

} // namespace

void rgb888ToRgb32(const unsigned char *in, QRgb *out, std::size_t pixels)
{
    static const Converter convert = bestConverter();
    convert(in, out, pixels);
}

} // namespace Platform
