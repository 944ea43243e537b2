#include "trainer/crossfade.h"

#include <algorithm>
#include <cmath>

// Why the fast bytes equal mixReference().
//
// With d = previous - source, the exact value is (1 - w) s + w p = s + w d.
// The reference forms it in the extended format (64-bit significand): 1 - w
// rounds by at most 2^-65 (exact for w >= 0.5), which s carries to below 2^-57;
// the product (1 - w) s, below 256, rounds by at most 2^-57; w p is exact
// (53 + 8 <= 64 bits); the sum rounds by at most 2^-57; rounding to double adds
// at most 2^-46. So the double lies within 2^-45 of s + w d, and whenever w d is
// farther than 2^-40 from a half-integer the reference byte is s + round(w d).
// The bytes nearer a tie, where the format's roundings decide, come from the
// reference itself.
//
// For w = M 2^-E (M < 2^53) and |d| <= 255, M |d| fits in 61 bits, so the
// rounding of w d and its distance from the half-integer are found exactly in
// integer arithmetic, once per weight for each of the 255 magnitudes of d. A d
// too close to a half-integer is doubtful: its bytes come from the reference.
//
// The vector kernels compute base + ((d c + 2^(k-1)) >> k) with c a 16-bit
// coefficient near f 2^k and base = source, f = w (w <= 0.5) or base =
// previous, f = w - 1 (exact, since w >= 0.5). That integer formula is
// evaluated here for every d too, and each |d| where it differs from the exact
// offset is doubtful as well. So a byte the vector loop keeps is proven equal
// to the reference, with no error bound to trust, and no floating point state
// (rounding mode, FTZ/DAZ) touches the kernels.
//
// The vector loop checks up to Plan::MaxGuards doubtful magnitudes per byte;
// weights with more (0.5 makes every odd d a tie) use the exact offset table.

namespace Crossfade {

namespace {
/* The fade per millisecond, in the extended format where long double is it. */
constexpr long double FadeRate = 0.0007L;
static_assert(!NativeExtended || FadeRate == 0xB780346DC5D63886p-74L,
              "Extended::nextWeight() holds the rate as these 64 bits");

/* x rounded to a double. GCC's C++ on i386 computes doubles in x87 registers
   and leaves it open when it rounds them to their type (its excess precision is
   "fast"), so there the value goes through memory. */
inline double toDouble(long double x)
{
#if defined(__i386__)
    volatile double stored = static_cast<double>(x);
    return stored;
#else
    return static_cast<double>(x);
#endif
}
} // namespace

Isa detectIsa()
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? Isa::Avx2 : Isa::Sse2;
#else
    return Isa::Portable;
#endif
}

std::vector<Isa> supportedIsas()
{
    std::vector<Isa> isas{Isa::Portable};
    const Isa best = detectIsa();
    if (best >= Isa::Sse2)
        isas.push_back(Isa::Sse2);
    if (best >= Isa::Avx2)
        isas.push_back(Isa::Avx2);
    return isas;
}

const char *isaName(Isa isa)
{
    switch (isa) {
    case Isa::Portable:
        return "portable";
    case Isa::Sse2:
        return "sse2";
    case Isa::Avx2:
        return "avx2";
    }
    return "unknown";
}

double nextWeight(double weight, std::uint64_t elapsed)
{
    if constexpr (NativeExtended) {
        const double next = toDouble(weight - static_cast<long double>(elapsed) * FadeRate);
        return next >= 0 ? next : 0.0;
    } else {
        return Extended::nextWeight(weight, elapsed);
    }
}

std::uint8_t mixReference(std::uint8_t source, std::uint8_t previous, double weight)
{
    if constexpr (NativeExtended) {
        const long double w = weight;
        const double mix = toDouble((1.0L - w) * source + w * previous);
        return static_cast<std::uint8_t>(static_cast<long long>(std::nearbyint(mix)));
    } else {
        return Extended::mix(source, previous, weight);
    }
}

void blendReference(const std::uint8_t *source, const std::uint8_t *previous,
                    std::uint8_t *target, std::size_t count, double weight)
{
    for (std::size_t i = 0; i < count; ++i)
        target[i] = mixReference(source[i], previous[i], weight);
}

namespace Detail {

void blendTable(const Plan &plan, const std::uint8_t *source, const std::uint8_t *previous,
                std::uint8_t *target, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const int offset = plan.offsets[previous[i] - source[i] + 255];
        target[i] = offset == Plan::Doubtful
                ? mixReference(source[i], previous[i], plan.weight)
                : static_cast<std::uint8_t>(source[i] + offset);
    }
}

} // namespace Detail

namespace {

/* Distance from a half-integer below which a product is doubtful, as a power of two. */
constexpr int MarginBits = 40;

struct Product
{
    int rounded;
    bool doubtful;
};

/* round(M 2^-E * magnitude), exactly; magnitude <= 255, M < 2^53. */
Product exactProduct(std::uint64_t mantissa, int exponent, int magnitude)
{
    if (exponent >= 63)
        return {0, false}; // below 2^61 * 2^-63 = 1/4
    const std::uint64_t product = mantissa * static_cast<std::uint64_t>(magnitude);
    const std::uint64_t fraction = product & ((std::uint64_t{1} << exponent) - 1);
    const std::uint64_t half = std::uint64_t{1} << (exponent - 1);
    const std::uint64_t distance = fraction > half ? fraction - half : half - fraction;
    return {static_cast<int>(product >> exponent) + (fraction > half ? 1 : 0),
            distance <= std::uint64_t{1} << (exponent - MarginBits)};
}

/* The vector kernels' offset from base, bit for bit. */
int kernelOffset(int d, int coefficient, int shift)
{
    return (d * coefficient + (1 << (shift - 1))) >> shift;
}

Isa lowered(Isa isa)
{
    return std::min(isa, detectIsa());
}

Detail::Plan makePlan(double weight, Isa isa)
{
    using Detail::Plan;
    Plan plan;
    plan.weight = weight;
    plan.isa = lowered(isa);
    if (!(weight >= 0.0 && weight <= 1.0)) {
        std::fill(std::begin(plan.offsets), std::end(plan.offsets), Plan::Doubtful);
        plan.guardCount = Plan::MaxGuards + 1;
        return plan;
    }

    plan.fromPrevious = weight > 0.5;
    const double factor = plan.fromPrevious ? weight - 1.0 : weight;
    plan.shift = plan.isa == Isa::Avx2 ? 15 : 16;
    const long coefficient = std::clamp(std::lround(std::ldexp(factor, plan.shift)), -32768L, 32767L);
    plan.coefficient = static_cast<std::int16_t>(coefficient);

    int binaryExponent = 0;
    const double fraction = std::frexp(weight, &binaryExponent);
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    const int exponent = 53 - binaryExponent; // weight == mantissa * 2^-exponent, exponent >= 52

    const int baseShift = plan.fromPrevious ? 1 : 0;
    for (int magnitude = 1; magnitude <= 255; ++magnitude) {
        const Product exact = exactProduct(mantissa, exponent, magnitude);
        const bool kernelAgrees =
                kernelOffset(magnitude, plan.coefficient, plan.shift) + baseShift * magnitude == exact.rounded
                && kernelOffset(-magnitude, plan.coefficient, plan.shift) - baseShift * magnitude == -exact.rounded;
        const auto rounded = static_cast<std::int16_t>(exact.rounded);
        plan.offsets[255 + magnitude] = exact.doubtful ? Plan::Doubtful : rounded;
        plan.offsets[255 - magnitude] = exact.doubtful ? Plan::Doubtful : static_cast<std::int16_t>(-rounded);
        if (exact.doubtful || !kernelAgrees) {
            if (plan.guardCount < Plan::MaxGuards)
                plan.guards[plan.guardCount] = static_cast<std::uint8_t>(magnitude);
            ++plan.guardCount;
        }
    }
    return plan;
}

} // namespace

Blender::Blender(double weight, Isa isa) : m_plan(makePlan(weight, isa)) {}

void Blender::operator()(const std::uint8_t *source, const std::uint8_t *previous,
                         std::uint8_t *target, std::size_t count) const
{
#if defined(__x86_64__)
    if (m_plan.guardCount <= Detail::Plan::MaxGuards) {
        if (m_plan.isa == Isa::Avx2)
            return Detail::blendAvx2(m_plan, source, previous, target, count);
        if (m_plan.isa == Isa::Sse2)
            return Detail::blendSse2(m_plan, source, previous, target, count);
    }
#endif
    Detail::blendTable(m_plan, source, previous, target, count);
}

} // namespace Crossfade
