#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <vector>

// The crossfade arithmetic: pure byte arithmetic, no widgets, no painting.
//
// The fade and the blend follow the extended format: the 80-bit format of the
// x87 unit, a 64-bit significand, every operation rounded to nearest with ties
// to even, and the result then rounded again to a double where it is stored.
// Why: the trainer's frames are defined as that arithmetic's results, and one
// format for all makes every frame the same, byte for byte, on every ABI.
// Where long double is that format (x86-64, i386) the functions below use it;
// elsewhere it is IEEE quad (arm64, s390x, wasm32) or double (armhf), which
// round at other places, and Extended:: computes the same results in integers.
//
// Every output byte is defined by mixReference(): (1 - weight) * source +
// weight * previous formed in the extended format, rounded to double, then to
// the nearest integer with halves to even. The fast kernels give that exact
// byte for every byte pair and every weight in 0..1 (in the default floating
// point environment, which the reference itself assumes).
namespace Crossfade {

/* Whether long double here is the extended format itself. */
inline constexpr bool NativeExtended = LDBL_MANT_DIG == 64;

/* The weight one tick of elapsed milliseconds after weight (0 <= weight <= 1):
   weight - elapsed * 0.0007, the rate and the arithmetic extended, stored as a
   double; 0 where that is not above 0. */
double nextWeight(double weight, std::uint64_t elapsed);

namespace Extended {
/* nextWeight() and mixReference() in integer arithmetic, on every ABI. */
double nextWeight(double weight, std::uint64_t elapsed);
std::uint8_t mix(std::uint8_t source, std::uint8_t previous, double weight);
} // namespace Extended

enum class Isa { Portable, Sse2, Avx2 };

/* The best instruction set this processor runs. */
Isa detectIsa();
/* Every instruction set this processor runs, Portable first. */
std::vector<Isa> supportedIsas();
const char *isaName(Isa isa);

std::uint8_t mixReference(std::uint8_t source, std::uint8_t previous, double weight);
void blendReference(const std::uint8_t *source, const std::uint8_t *previous,
                    std::uint8_t *target, std::size_t count, double weight);

namespace Detail {

// Everything a Blender derives from its weight; the kernels only read it.
// With d = previous - source, a byte is base + ((d * coefficient + 2^(shift-1)) >> shift),
// base being previous or source, unless |d| is one of the doubtful values.
struct Plan
{
    static constexpr int MaxGuards = 4;
    /* Marks an offset whose bytes must come from mixReference(). */
    static constexpr std::int16_t Doubtful = INT16_MIN;

    double weight = 0.0;
    Isa isa = Isa::Portable;
    bool fromPrevious = false;
    std::int16_t coefficient = 0;
    int shift = 16;
    /* How many doubtful |d| the vector loop checks; above MaxGuards it cannot. */
    int guardCount = 0;
    std::uint8_t guards[MaxGuards] = {};
    /* Exact output minus source, indexed by d + 255, or Doubtful. */
    std::int16_t offsets[511] = {};
};

void blendTable(const Plan &plan, const std::uint8_t *source, const std::uint8_t *previous,
                std::uint8_t *target, std::size_t count);
#if defined(__x86_64__)
void blendSse2(const Plan &plan, const std::uint8_t *source, const std::uint8_t *previous,
               std::uint8_t *target, std::size_t count);
void blendAvx2(const Plan &plan, const std::uint8_t *source, const std::uint8_t *previous,
               std::uint8_t *target, std::size_t count);
#endif

} // namespace Detail

// A kernel prepared for one weight. Preparing and running allocate nothing, so
// a frame can be blended on every tick. An isa the processor lacks is lowered
// to the best one it has.
class Blender
{
public:
    explicit Blender(double weight, Isa isa = detectIsa());
    void operator()(const std::uint8_t *source, const std::uint8_t *previous,
                    std::uint8_t *target, std::size_t count) const;

    /* The instruction set the blend runs on. */
    Isa isa() const { return m_plan.isa; }

private:
    Detail::Plan m_plan;
};

} // namespace Crossfade
