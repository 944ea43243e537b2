/*
 * Times Crossfade's blends against the reference implementation and against floors that only copy
 * or compare bytes, which shows how much of a frame's time is arithmetic and how much is memory
 * traffic. makeFrames builds the images from fixed seeds and fadeWeights the weights, both ahead
 * of the timed loops. The integers attached at registration come back through state.range and are
 * cast to Content or Crossfade::Isa, so their positions must agree on both sides. blender and
 * twoReadsOneWriteFloor consult supportedIsas before building anything and skip the run if the set
 * is absent.
 */
#include "trainer/crossfade.h"

#include <benchmark/benchmark.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

// Every iteration blends one 640 by 160 RGB frame, so time per iteration is time
// per frame; the blends take the weights of a whole fade in turn, a new Blender
// per frame, row by row as the presenter does.

namespace {

constexpr int Width = 640;
constexpr int Height = 160;
// Rows are packed without padding: 640 * 3 = 1920 bytes, so a frame takes 307200 bytes and pixel
// (x, y) starts at (y * Width + x) * 3.
constexpr std::size_t RowBytes = Width * 3;
constexpr std::size_t FrameBytes = RowBytes * Height;

/* The "boards" argument: 0 for random bytes, every d equally likely; 1 for board images. */
enum Content { RandomBytes, Boards };

struct Frames
{
    std::vector<std::uint8_t> source = std::vector<std::uint8_t>(FrameBytes);
    std::vector<std::uint8_t> previous = std::vector<std::uint8_t>(FrameBytes);
    // Zeroed on construction, so its memory has been written once before a timed loop stores into
    // it.
    std::vector<std::uint8_t> target = std::vector<std::uint8_t>(FrameBytes);
};

/* Wood with fret wires, strings and position dots, the same on every board, and blue note marks. */
void paintBoard(std::uint8_t *rgb, std::mt19937 &generator, int marks)
{
    // Seeded afresh on each call and drawn once per pixel, even where a wire or string then covers
    // the wood, so the grain depends on neither generator nor marks. Two boards therefore differ
    // only inside their note marks.
    std::mt19937 wood(11);
    std::uniform_int_distribution<int> grain(-12, 12);
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            // The sine adds at most 30 either way and the grain 12, so shade stays within 42 of
            // zero and the channels run from 35 - 42 / 2 = 14 up to 120 + 42 = 162, inside the
            // clamps.
            const int shade = static_cast<int>(30 * std::sin(0.05 * y + 0.004 * x)) + grain(wood);
            std::uint8_t *pixel = rgb + (y * Width + x) * 3;
            pixel[0] = static_cast<std::uint8_t>(std::clamp(120 + shade, 0, 255));
            pixel[1] = static_cast<std::uint8_t>(std::clamp(70 + shade, 0, 255));
            pixel[2] = static_cast<std::uint8_t>(std::clamp(35 + shade / 2, 0, 255));
            const bool fret = x % 40 >= 38;
            const bool string = y % 40 >= 19 && y % 40 <= 20;
            const int dx = x % 40 - 20, dy = y - 80;
            // Of the 16 columns, 3, 5 and 15 get a dot, as 15 % 12 is 3. The disc has radius 8
            // around y = 80, between two rows of cells, so it misses the strings at 59 to 60 and
            // 99 to 100.
            const bool dot = (x / 40 % 12 == 3 || x / 40 % 12 == 5) && dx * dx + dy * dy <= 64;
            // The order is the priority: a wire covers a string where they cross. The explicit
            // length matters because a colour may contain zero bytes.
            if (fret)
                std::memcpy(pixel, "\x80\x80\x00", 3);
            else if (string)
                std::memcpy(pixel, "\x80\x80\x80", 3);
            else if (dot)
                std::memcpy(pixel, "\xff\xff\xff", 3);
        }
    }
    std::uniform_int_distribution<int> column(0, Width / 40 - 1), row(0, Height / 40 - 1);
    for (int mark = 0; mark < marks; ++mark) {
        // A centre lies 20 pixels into its cell and the radius is 6, so discs stay within the
        // frame: in column 15, x runs from 614 to 626. A cell can be drawn twice, leaving fewer
        // discs than marks.
        const int cx = column(generator) * 40 + 20, cy = row(generator) * 40 + 20;
        for (int y = cy - 6; y <= cy + 6; ++y) {
            for (int x = cx - 6; x <= cx + 6; ++x) {
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= 36)
                    std::memcpy(rgb + (y * Width + x) * 3, "\x00\x00\xff", 3);
            }
        }
    }
}

Frames makeFrames(Content content)
{
    Frames frames;
    std::mt19937 generator(7);
    if (content == RandomBytes) {
        for (std::uint8_t &byte : frames.source)
            byte = static_cast<std::uint8_t>(generator());
        for (std::uint8_t &byte : frames.previous)
            byte = static_cast<std::uint8_t>(generator());
    } else {
        // The solved board, marks and all, fades out over the fresh one.
        paintBoard(frames.source.data(), generator, 0);
        paintBoard(frames.previous.data(), generator, 6);
    }
    return frames;
}

/* The weights of one fade at the presenter's 16 ms ticks. */
std::vector<double> fadeWeights()
{
    std::vector<double> weights;
    for (double alpha = 1.0; alpha > 0;) {
        weights.push_back(alpha);
        // Each step is computed in long double and rounded back to double, so rounding carries
        // from tick to tick. The step is 0.0112: 1.0, 0.9888 and so on to about 0.0032, 90
        // weights; the next is negative and ends the loop.
        alpha = static_cast<double>(static_cast<long double>(alpha) - 16 * 0.0007L);
    }
    return weights;
}

void reference(benchmark::State &state)
{
    Frames frames = makeFrames(static_cast<Content>(state.range(0)));
    const std::vector<double> weights = fadeWeights();
    std::size_t tick = 0;
    for (auto _ : state) {
        // The list holds at least the weight 1.0, so the divisor is not zero; after 90 frames the
        // fade starts over.
        const double weight = weights[tick++ % weights.size()];
        for (std::size_t row = 0; row < Height; ++row) {
            const std::size_t at = row * RowBytes;
            Crossfade::blendReference(&frames.source[at], &frames.previous[at], &frames.target[at],
                                      RowBytes, weight);
        }
        // These two calls make the compiler assume the pixels are read, so it cannot drop the
        // stores.
        benchmark::DoNotOptimize(frames.target.data());
        benchmark::ClobberMemory();
    }
}

void blender(benchmark::State &state)
{
    const auto isa = static_cast<Crossfade::Isa>(state.range(1));
    const std::vector<Crossfade::Isa> isas = Crossfade::supportedIsas();
    if (std::find(isas.begin(), isas.end(), isa) == isas.end()) {
        state.SkipWithError("this processor lacks the instruction set");
        return;
    }
    state.SetLabel(Crossfade::isaName(isa));
    Frames frames = makeFrames(static_cast<Content>(state.range(0)));
    const std::vector<double> weights = fadeWeights();
    std::size_t tick = 0;
    for (auto _ : state) {
        // Constructed inside the timed loop, so the result includes the cost that prepare measures
        // alone.
        const Crossfade::Blender blend(weights[tick++ % weights.size()], isa);
        for (std::size_t row = 0; row < Height; ++row) {
            const std::size_t at = row * RowBytes;
            blend(&frames.source[at], &frames.previous[at], &frames.target[at], RowBytes);
        }
        benchmark::DoNotOptimize(frames.target.data());
        benchmark::ClobberMemory();
    }
}

void copyFloor(benchmark::State &state)
{
    Frames frames = makeFrames(RandomBytes);
    for (auto _ : state) {
        std::memcpy(frames.target.data(), frames.source.data(), FrameBytes);
        benchmark::DoNotOptimize(frames.target.data());
        benchmark::ClobberMemory();
    }
}

// The least any blend must do: read two frames and write one, here as the
// bytewise maximum in the widest vectors there are, four vectors an iteration.
void maxBytes(const std::uint8_t *a, const std::uint8_t *b, std::uint8_t *out, std::size_t count)
{
    // Also handles the tail of the vector versions, where count may be 0.
    for (std::size_t i = 0; i < count; ++i)
        out[i] = a[i] > b[i] ? a[i] : b[i];
}

#if defined(__x86_64__)
void maxBytesSse2(const std::uint8_t *a, const std::uint8_t *b, std::uint8_t *out, std::size_t count)
{
    constexpr std::size_t Step = 4 * sizeof(__m128i);
    std::size_t i = 0;
    // Step is 64 bytes, so a frame is exactly 4800 steps with no tail.
    for (; i + Step <= count; i += Step) {
        for (std::size_t lane = 0; lane < Step; lane += sizeof(__m128i)) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i + lane));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i + lane));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i + lane), _mm_max_epu8(x, y));
        }
    }
    maxBytes(a + i, b + i, out + i, count - i);
}

// The attribute enables AVX2 for this function alone, so it must be reached only after a run-time
// check of the processor.
__attribute__((target("avx2"))) void maxBytesAvx2(const std::uint8_t *a, const std::uint8_t *b,
                                                  std::uint8_t *out, std::size_t count)
{
    constexpr std::size_t Step = 4 * sizeof(__m256i);
    std::size_t i = 0;
    for (; i + Step <= count; i += Step) {
        for (std::size_t lane = 0; lane < Step; lane += sizeof(__m256i)) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + i + lane));
            const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + i + lane));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i + lane), _mm256_max_epu8(x, y));
        }
    }
    maxBytes(a + i, b + i, out + i, count - i);
}
#endif

/* Two frames read and one written: the floor of every blend, in each instruction set. */
void twoReadsOneWriteFloor(benchmark::State &state)
{
    const auto isa = static_cast<Crossfade::Isa>(state.range(0));
    const std::vector<Crossfade::Isa> isas = Crossfade::supportedIsas();
    if (std::find(isas.begin(), isas.end(), isa) == isas.end()) {
        state.SkipWithError("this processor lacks the instruction set");
        return;
    }
    state.SetLabel(Crossfade::isaName(isa));
    // Stays portable unless a vector version is chosen below; all three must share one signature
    // to fit this pointer.
    auto kernel = maxBytes;
#if defined(__x86_64__)
    if (isa == Crossfade::Isa::Sse2)
        kernel = maxBytesSse2;
    else if (isa == Crossfade::Isa::Avx2)
        kernel = maxBytesAvx2;
#endif
    Frames frames = makeFrames(RandomBytes);
    for (auto _ : state) {
        kernel(frames.source.data(), frames.previous.data(), frames.target.data(), FrameBytes);
        benchmark::DoNotOptimize(frames.target.data());
        benchmark::ClobberMemory();
    }
}

/* The preparation alone, once per tick. */
void prepare(benchmark::State &state)
{
    const auto isa = static_cast<Crossfade::Isa>(state.range(0));
    const std::vector<double> weights = fadeWeights();
    std::size_t tick = 0;
    for (auto _ : state) {
        const Crossfade::Blender blend(weights[tick++ % weights.size()], isa);
        // Letting the address escape keeps the otherwise unused object from being optimised away.
        benchmark::DoNotOptimize(&blend);
    }
}

/* With --benchmark_repetitions, the fastest run: the least disturbed on a shared machine. */
double fastest(const std::vector<double> &times)
{
    // Needs at least one time, since the result of min_element is dereferenced.
    return *std::min_element(times.begin(), times.end());
}

void perFrame(benchmark::internal::Benchmark *benchmark)
{
    benchmark->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
}

void contentArguments(benchmark::internal::Benchmark *benchmark)
{
    benchmark->ArgNames({"boards"})->Arg(RandomBytes)->Arg(Boards);
    perFrame(benchmark);
}

void blenderArguments(benchmark::internal::Benchmark *benchmark)
{
    benchmark->ArgNames({"boards", "isa"});
    for (const Content content : {RandomBytes, Boards}) {
        // Registers all six combinations whatever the processor; unsupported ones are skipped when
        // run. Content lands in range(0) and the set in range(1).
        for (const auto isa : {Crossfade::Isa::Portable, Crossfade::Isa::Sse2, Crossfade::Isa::Avx2})
            benchmark->Args({content, static_cast<int>(isa)});
    }
    perFrame(benchmark);
}

} // namespace

BENCHMARK(reference)->Apply(contentArguments);
BENCHMARK(blender)->Apply(blenderArguments);
BENCHMARK(copyFloor)->Apply(perFrame);
// The numbers are cast straight to Crossfade::Isa, so they rely on its enumerator values.
BENCHMARK(twoReadsOneWriteFloor)->ArgNames({"isa"})->Arg(0)->Arg(1)->Arg(2)->Apply(perFrame);
BENCHMARK(prepare)->ArgNames({"isa"})->Arg(0)->Arg(1)->Arg(2)->Apply(perFrame);

BENCHMARK_MAIN();
