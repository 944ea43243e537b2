#include "trainer/crossfade.h"

#include <cmath>

// The extended format's arithmetic in integers, for ABIs whose long double is
// another format. A value is an unsigned integer at a fixed binary scale; each
// operation of the format is an exact integer operation followed by rounding
// to 64 significant bits, nearest with ties to even, as x87 does in its
// default precision. None of the values below reaches 2^127.

namespace Crossfade::Extended {
namespace {

/* An unsigned 128-bit integer from two 64-bit halves: 32-bit targets have no __int128. */
struct Wide
{
    std::uint64_t high = 0;
    std::uint64_t low = 0;

    static Wide product(std::uint64_t a, std::uint64_t b)
    {
        const std::uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
        const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
        const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
        return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xFFFFFFFFu)};
    }

    /* 0 <= n < 128 */
    Wide operator<<(int n) const
    {
        if (n == 0)
            return *this;
        if (n >= 64)
            return {low << (n - 64), 0};
        return {(high << n) | (low >> (64 - n)), low << n};
    }
    /* 0 <= n < 128 */
    Wide operator>>(int n) const
    {
        if (n == 0)
            return *this;
        if (n >= 64)
            return {0, high >> (n - 64)};
        return {high >> n, (low >> n) | (high << (64 - n))};
    }
    Wide operator+(Wide other) const
    {
        const std::uint64_t sum = low + other.low;
        return {high + other.high + (sum < low ? 1 : 0), sum};
    }
    /* *this >= other */
    Wide operator-(Wide other) const
    {
        return {high - other.high - (low < other.low ? 1 : 0), low - other.low};
    }
    bool operator<=(Wide other) const
    {
        return high < other.high || (high == other.high && low <= other.low);
    }
    bool operator==(const Wide &) const = default;

    int bitLength() const
    {
        if (high != 0)
            return 128 - __builtin_clzll(high);
        return low == 0 ? 0 : 64 - __builtin_clzll(low);
    }
    /* The low n bits, 0 < n < 128. */
    Wide lowBits(int n) const
    {
        const Wide mask = (Wide{0, 1} << n) - Wide{0, 1};
        return {high & mask.high, low & mask.low};
    }
};

/* x 2^-n rounded to an integer, ties to even; 0 < n < 128. */
Wide roundAway(Wide x, int n)
{
    const Wide quotient = x >> n;
    const Wide remainder = x.lowBits(n);
    const Wide half = Wide{0, 1} << (n - 1);
    const bool up = !(remainder <= half) || (remainder == half && (quotient.low & 1) != 0);
    return up ? quotient + Wide{0, 1} : quotient;
}

/* x rounded to its 64 (or 53) leading bits, at the same scale. */
Wide roundToBits(Wide x, int bits)
{
    const int excess = x.bitLength() - bits;
    return excess <= 0 ? x : roundAway(x, excess) << excess;
}

/* The double x 2^-scale; x has at most 53 significant bits. */
double toDouble(Wide x, int scale)
{
    const int excess = x.bitLength() > 64 ? x.bitLength() - 64 : 0;
    return std::ldexp(static_cast<double>((x >> excess).low), excess - scale);
}

struct Decomposed
{
    std::uint64_t significand; // < 2^53
    int exponent;              // value = significand 2^-exponent
};

/* 0 < value < 2^1023 */
Decomposed decompose(double value)
{
    int binaryExponent = 0;
    const double fraction = std::frexp(value, &binaryExponent);
    return {static_cast<std::uint64_t>(std::ldexp(fraction, 53)), 53 - binaryExponent};
}

/* The fade rate rounded to 64 bits: RateSignificand 2^-74, just above 2^-11. */
constexpr std::uint64_t RateSignificand = 0xB780346DC5D63886u;
constexpr int RateScale = 74;

} // namespace

double nextWeight(double weight, std::uint64_t elapsed)
{
    if (elapsed == 0)
        return weight;
    // The product is at least the rate, above 2^-11; from 2048 ms on it is above 1.
    if (!(weight >= 0x1p-11) || elapsed >= 2048)
        return 0.0;
    // Both at the scale 2^-74: the product's 64 bits end no lower, and a weight
    // of 2^-11 or more has no bit below 2^-63.
    const Wide product = roundToBits(Wide::product(elapsed, RateSignificand), 64);
    const Decomposed w = decompose(weight);
    const Wide alpha = Wide{0, w.significand} << (RateScale - w.exponent);
    if (alpha <= product)
        return 0.0;
    return toDouble(roundToBits(roundToBits(alpha - product, 64), 53), RateScale);
}

std::uint8_t mix(std::uint8_t source, std::uint8_t previous, double weight)
{
    if (weight == 0)
        return source;
    // Every term at the scale 2^-118, so that the sum stays below 2^127.
    constexpr int Scale = 118;
    const Decomposed w = decompose(weight);

    // 1 - w lies in 0..1 and ends no lower than 2^-64: (2^64 - W) 2^-64, with
    // W = w 2^64 rounded to an integer (exact for w >= 2^-12, and for w >= 1/2
    // the difference is exact anyway).
    Wide scaledWeight{0, w.significand};
    if (w.exponent <= 64)
        scaledWeight = scaledWeight << (64 - w.exponent);
    else if (w.exponent - 64 < 60)
        scaledWeight = roundAway(scaledWeight, w.exponent - 64);
    else
        scaledWeight = {};
    const Wide oneMinusWeight = Wide{1, 0} - scaledWeight;

    // (1 - w) source, below 2^72 at the scale 2^-64.
    const Wide first = roundToBits(Wide::product(oneMinusWeight.low, source)
                                           + Wide{oneMinusWeight.high * source, 0},
                                   64)
                       << (Scale - 64);

    // w previous has at most 61 bits: exact. Below 2^-118 (only for w < 2^-65,
    // where the first term is source itself, at least 1 unless it is 0 and the
    // byte is 0 anyway) its bits are kept as a sticky lowest bit, which leaves
    // the rounding of the sum to 64 bits as it is.
    const std::uint64_t second = w.significand * previous;
    Wide secondScaled;
    if (w.exponent <= Scale) {
        secondScaled = Wide{0, second} << (Scale - w.exponent);
    } else if (const int drop = w.exponent - Scale; drop < 64) {
        secondScaled = {0, (second >> drop) | ((second & ((std::uint64_t{1} << drop) - 1)) != 0 ? 1 : 0)};
    } else {
        secondScaled = {0, second != 0 ? 1u : 0u};
    }

    const Wide stored = roundToBits(roundToBits(first + secondScaled, 64), 53);
    return static_cast<std::uint8_t>(roundAway(stored, Scale).low);
}

} // namespace Crossfade::Extended
