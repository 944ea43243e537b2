// Run by hand, not by the tests: checks the fade over every weight it can reach.
//
// From 1.0, ticks of whole milliseconds (1 ms or more each, in any order) reach
// a few million weights. This visits each once, largest first, with every tick
// that can follow it, and for each weight checks every byte pair whose blended
// byte can differ at all from the arithmetic's definition:
//
// - With d = previous - source, the definition's byte is source + round(w d)
//   whenever w |d| lies farther than 2^-45 from a half-integer: the extended
//   format's roundings move the mix by less (see crossfade.cpp). Such a d gives
//   one offset for every source, in the definition and in every kernel (the
//   table holds one offset per d; the vector kernels add one offset, computed
//   from d alone, to the source or the previous byte). One pair per d checks it.
// - For a d with w |d| within 2^-45 of a half-integer (2^-40 here, the kernels'
//   own margin, to be generous), every pair with that d is checked.
//
// Each pair's byte from every kernel is compared with mixReference(), and where
// long double is the extended format, the integer model (nextWeight and mix in
// Crossfade::Extended, which the other ABIs use) with the x87 unit as well. The
// digests printed at the end cover the weights, the ticks between them and the
// bytes checked: equal digests on two ABIs mean the same fade on both.
//
// Usage: fade_proof [LAST_ELAPSED_MS [WEIGHTS]]
//   every tick length up to the end of the fade, and every weight, by default;
//   WEIGHTS stops after that many weights, the largest (for a run under an emulator)

#include "trainer/crossfade.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <queue>
#include <unordered_set>
#include <vector>

namespace {

struct Digest
{
    std::uint64_t state = 0xcbf29ce484222325u; // FNV-1a
    void add(std::uint64_t value)
    {
        for (int i = 0; i < 8; ++i) {
            state ^= (value >> (8 * i)) & 0xFF;
            state *= 0x100000001b3u;
        }
    }
};

/* Whether w |d| lies within 2^-40 of a half-integer, in exact integer arithmetic. */
bool nearTie(double weight, int magnitude)
{
    if (weight == 0)
        return false;
    int binaryExponent = 0;
    const auto significand = static_cast<std::uint64_t>(std::ldexp(std::frexp(weight, &binaryExponent), 53));
    const int exponent = 53 - binaryExponent; // weight = significand 2^-exponent
    if (exponent >= 63)
        return false; // w |d| < 1/4
    const std::uint64_t product = significand * static_cast<std::uint64_t>(magnitude);
    const std::uint64_t fraction = product & ((std::uint64_t{1} << exponent) - 1);
    const std::uint64_t half = std::uint64_t{1} << (exponent - 1);
    const std::uint64_t distance = fraction > half ? fraction - half : half - fraction;
    return distance <= std::uint64_t{1} << (exponent - 40);
}

struct Counts
{
    std::uint64_t weights = 0, ticks = 0, pairs = 0, nearPairs = 0, mismatches = 0;
};

} // namespace

int main(int argc, char **argv)
{
    const auto started = std::chrono::steady_clock::now();
    const std::uint64_t lastElapsed = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1429;
    const std::uint64_t weightLimit = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : UINT64_MAX;
    const std::vector<Crossfade::Isa> isas = Crossfade::supportedIsas();
    std::printf("long double: %d-bit significand (%s); kernels:", LDBL_MANT_DIG,
                Crossfade::NativeExtended ? "the extended format: the integer model is checked against it"
                                          : "not the extended format: the integer model is in use");
    for (const Crossfade::Isa isa : isas)
        std::printf(" %s", Crossfade::isaName(isa));
    std::printf("\n");

    Counts counts;
    Digest weightDigest, tickDigest, byteDigest;
    std::priority_queue<double> pending;
    std::unordered_set<std::uint64_t> seen;
    pending.push(1.0);
    seen.insert(std::bit_cast<std::uint64_t>(1.0));

    std::vector<std::uint8_t> sources, previouses, expected, targets;
    auto fail = [&](const char *what, double weight, int s, int p, int got, int want) {
        if (++counts.mismatches <= 20)
            std::printf("MISMATCH %s at weight %a: source %d, previous %d gave %d, expected %d\n", what, weight, s,
                        p, got, want);
    };

    while (!pending.empty() && counts.weights < weightLimit) {
        const double weight = pending.top();
        pending.pop();
        if (++counts.weights % 1000000 == 0)
            std::fprintf(stderr, "%" PRIu64 " weights, down to %.6f, %zu pending\n", counts.weights, weight,
                         pending.size());
        weightDigest.add(std::bit_cast<std::uint64_t>(weight));

        for (std::uint64_t elapsed = 1; elapsed <= lastElapsed; ++elapsed) {
            const double next = Crossfade::nextWeight(weight, elapsed);
            if constexpr (Crossfade::NativeExtended) {
                const double model = Crossfade::Extended::nextWeight(weight, elapsed);
                if (std::bit_cast<std::uint64_t>(model) != std::bit_cast<std::uint64_t>(next)) {
                    if (++counts.mismatches <= 20)
                        std::printf("MISMATCH step %" PRIu64 " ms after %a: unit %a, integer model %a\n", elapsed,
                                    weight, next, model);
                }
            }
            ++counts.ticks;
            tickDigest.add(std::bit_cast<std::uint64_t>(next));
            if (next == 0)
                break;
            if (seen.insert(std::bit_cast<std::uint64_t>(next)).second)
                pending.push(next);
        }

        // One pair per d, and every pair for a d near a tie.
        sources.clear();
        previouses.clear();
        for (int d = -255; d <= 255; ++d) {
            const bool everySource = d != 0 && nearTie(weight, std::abs(d));
            const int first = std::max(0, -d), last = std::min(255, 255 - d);
            for (int s = first; s <= last; s += everySource ? 1 : last - first + 1) {
                sources.push_back(static_cast<std::uint8_t>(s));
                previouses.push_back(static_cast<std::uint8_t>(s + d));
                counts.nearPairs += everySource ? 1 : 0;
            }
        }
        const std::size_t count = sources.size();
        counts.pairs += count;
        expected.resize(count);
        targets.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            expected[i] = Crossfade::mixReference(sources[i], previouses[i], weight);
            byteDigest.add(expected[i]);
            if constexpr (Crossfade::NativeExtended) {
                const int model = Crossfade::Extended::mix(sources[i], previouses[i], weight);
                if (model != expected[i])
                    fail("integer model", weight, sources[i], previouses[i], model, expected[i]);
            }
        }
        for (const Crossfade::Isa isa : isas) {
            Crossfade::Blender(weight, isa)(sources.data(), previouses.data(), targets.data(), count);
            for (std::size_t i = 0; i < count; ++i) {
                if (targets[i] != expected[i])
                    fail(Crossfade::isaName(isa), weight, sources[i], previouses[i], targets[i], expected[i]);
            }
        }
    }

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!pending.empty())
        std::printf("stopped after the %" PRIu64 " largest weights, as asked: %zu more were found\n", counts.weights,
                    pending.size());
    std::printf("weights %" PRIu64 ", ticks %" PRIu64 ", pairs %" PRIu64 " (%" PRIu64 " near a tie) per kernel, "
                "mismatches %" PRIu64 ", %.1f s\n",
                counts.weights, counts.ticks, counts.pairs, counts.nearPairs, counts.mismatches, seconds);
    std::printf("digests: weights %016" PRIx64 ", ticks %016" PRIx64 ", bytes %016" PRIx64 "\n", weightDigest.state,
                tickDigest.state, byteDigest.state);
    return counts.mismatches == 0 ? 0 : 1;
}
