/*
 * Checks that the blending kernels of the supported instruction sets give the same bytes as the
 * reference routine when they mix a source board and a previous board by a weight from 0 to 1. The
 * rule under test is source + (previous - source) * weight, rounded to nearest with ties to even,
 * so most of the weights are picked to land on or beside n + 1/2. Helpers build those lists, the
 * _data slots turn them into rows, and the matching slots run Blender on them. The last two tests
 * compare the integer emulation with the x87 unit instead, and skip where long double is not the
 * extended format.
 */
#include "testrun.h"
#include "trainer/crossfade.h"

#include <QTest>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

using Crossfade::Blender;
using Crossfade::Isa;

// Qt Test runs the private slots in declaration order and calls name_data before name to fill its
// rows, so a test and its _data slot have to be renamed together.
class tst_Crossfade : public QObject
{
    Q_OBJECT

private slots:
    void isasAreListedAndLowered();
    void knownBytes_data();
    void knownBytes();
    void everyPairMatchesTheReference_data();
    void everyPairMatchesTheReference();
    void pairsNearTiesMatchTheReference_data();
    void pairsNearTiesMatchTheReference();
    void framesAndTailsMatchTheReference_data();
    void framesAndTailsMatchTheReference();
    void integerModelMatchesTheX87Unit_data();
    void integerModelMatchesTheX87Unit();
    void integerStepMatchesTheX87Unit_data();
    void integerStepMatchesTheX87Unit();
};

namespace {

/* A row of weights, all of them or one in FRETLARK_SAMPLED_SWEEPS. */
void addSweep(const QString &name, const QList<double> &weights)
{
    QTest::newRow(qPrintable(name)) << sampled(weights, name);
}

/* The weights the presenter's timer produces from a new game until the fade ends. */
QList<double> tickTrajectory(std::uint64_t milliseconds)
{
    QList<double> weights;
    // Ends only when nextWeight returns exactly 0, so milliseconds has to be large enough to lower
    // the weight on each call. The closing 0 is not in the list. With 50 ms the weight falls by
    // about 0.035 a tick, which gives 1.0, 0.965, 0.93 and so on, 29 weights in all.
    for (double alpha = 1.0; alpha != 0; alpha = Crossfade::nextWeight(alpha, milliseconds))
        weights.append(alpha);
    return weights;
}

double afterOneTick(std::uint64_t milliseconds)
{
    // The weight falls by 0.0007 per millisecond, so 50 ms gives about 0.965. That is how the
    // first row of knownBytes_data reaches its tie: 33 + 96.5 = 129.5.
    return Crossfade::nextWeight(1.0, milliseconds);
}

/* weight and its neighbours up to steps ulps away, kept inside 0..1. */
void appendWithNeighbours(QList<double> &weights, double weight, int steps)
{
    weights.append(weight);
    double down = weight;
    double up = weight;
    // Stepping towards 0.0 and 1.0 rather than by a sign is what keeps the range: nextafter
    // returns its target once it is reached, so a weight of 1.0 only adds more copies of 1.0 on
    // the upper side.
    for (int step = 0; step < steps; ++step) {
        down = std::nextafter(down, 0.0);
        up = std::nextafter(up, 1.0);
        weights.append(down);
        weights.append(up);
    }
}

/* Weights at and beside w d = n + 1/2: at ties, a few ulps off, and at the
   distances where the doubtful margin and the kernel's 16-bit error lie. */
QList<double> nearTies(int largestDenominator, int numeratorsPerDenominator)
{
    QList<double> weights;
    for (int denominator = 1; denominator <= largestDenominator; ++denominator) {
        // The count per denominator is approximate because the division truncates. With 4 wanted,
        // denominator 7 gets step 1 and all 7 numerators, while 255 gets step 63 and the five
        // numerators 0, 63, 126, 189 and 252.
        const int step = std::max(1, denominator / numeratorsPerDenominator);
        for (int n = 0; n < denominator; n += step) {
            // For denominator 3 and n = 1 this is 1.5 / 3 = 0.5, and a pair whose bytes differ by
            // 3 then lands on 1.5. The largest tie is 254.5 / 255, about 0.998, so even the widest
            // offset below, one part in 65536, stays under 1.
            const long double tie = (n + 0.5L) / denominator;
            appendWithNeighbours(weights, static_cast<double>(tie), 2);
            for (const int bits : {40, 30, 20, 18, 17, 16}) {
                weights.append(static_cast<double>(tie * (1.0L + std::ldexp(1.0L, -bits))));
                weights.append(static_cast<double>(tie * (1.0L - std::ldexp(1.0L, -bits))));
            }
        }
    }
    return weights;
}

QList<double> randomWeights(quint64 seed, int count)
{
    std::mt19937_64 generator(seed);
    QList<double> weights;
    for (int i = 0; i < count; ++i) {
        // Dropping 11 of the 64 bits leaves 53, which a double holds exactly, so the product is in
        // 0..1 with 1 itself excluded and no rounding takes place.
        const double uniform = static_cast<double>(generator() >> 11) * 0x1p-53;
        weights.append(uniform);
        // The second weight is the same number divided by a random power of two up to 2^63, since
        // uniform values alone would hardly ever be tiny. The list therefore holds 2 * count
        // weights.
        weights.append(std::ldexp(uniform, -static_cast<int>(generator() % 64)));
    }
    return weights;
}

QList<double> tinyWeights()
{
    // The first three values are subnormal and the fourth is the smallest normal double, so code
    // that unpacks exponent and mantissa meets both kinds.
    QList<double> weights{std::numeric_limits<double>::denorm_min(), 0x1p-1060, 0x1p-1030,
                          std::numeric_limits<double>::min(), 1e-300, 1e-30};
    for (int exponent = 60; exponent >= 1; --exponent)
        appendWithNeighbours(weights, std::ldexp(1.0, -exponent), 1);
    // 1/510 is the last useful reciprocal: with the largest byte difference it gives 255 / 510 =
    // 0.5, the first point at which the source byte could change. Anything smaller has to leave
    // the source as it is.
    for (int denominator = 2; denominator <= 510; ++denominator)
        appendWithNeighbours(weights, 1.0 / denominator, 1);
    // From exponent 60 down to 54 the subtraction rounds to 1.0 itself, and the lower neighbour
    // supplies 1 - 2^-53. From 53 on, the differences are exact.
    for (int exponent = 60; exponent >= 10; --exponent)
        appendWithNeighbours(weights, 1.0 - std::ldexp(1.0, -exponent), 1);
    return weights;
}

/* Where the kernel's coefficient (1/65536 steps of w or w - 1) rounds the other way. */
QList<double> coefficientBoundaries()
{
    QList<double> weights;
    // The stride is odd, so m takes both even and odd values, and both directions of a tie-to-even
    // rounding are met. The mirrored weight 1.0 - boundary covers the upper half, where w - 1 is
    // the smaller coefficient.
    for (int m = 0; m < 32768; m += 61) {
        const double boundary = (m + 0.5) / 65536.0;
        appendWithNeighbours(weights, boundary, 1);
        appendWithNeighbours(weights, 1.0 - boundary, 1);
    }
    appendWithNeighbours(weights, 0.5, 4);
    // This is 32767.5 / 65536, the last boundary under one half. The loop misses it, because its
    // final m is 537 * 61 = 32757.
    appendWithNeighbours(weights, 0.5 - 0x1p-17, 2);
    return weights;
}

QList<double> decimalForms()
{
    QList<double> weights;
    // Each weight is a single step from 1.0, so it carries the rounding of that step alone. The 1
    // ms trajectory passes near the same values but gathers the rounding of all the steps before.
    for (std::uint64_t k = 0; Crossfade::nextWeight(1.0, k) != 0; ++k)
        weights.append(Crossfade::nextWeight(1.0, k));
    return weights;
}

QString describe(Isa isa, double weight, int source, int previous, int got, int expected)
{
    char hex[32];
    // The hexadecimal form shows the exact bits, and the 17 digits beside it read back to the same
    // double, so a failing weight can be pasted into a test from either one. The longest such text
    // fits the 32 characters with room to spare.
    std::snprintf(hex, sizeof hex, "%a", weight);
    return QStringLiteral("%1 at weight %2 (%3): source %4, previous %5 gave %6, reference %7")
            .arg(QLatin1String(Crossfade::isaName(isa)))
            .arg(weight, 0, 'g', 17)
            .arg(QLatin1String(hex))
            .arg(source)
            .arg(previous)
            .arg(got)
            .arg(expected);
}

} // namespace

void tst_Crossfade::isasAreListedAndLowered()
{
    const std::vector<Isa> isas = Crossfade::supportedIsas();
    QVERIFY(!isas.empty());
    QCOMPARE(isas.front(), Isa::Portable);
    QCOMPARE(isas.back(), Crossfade::detectIsa());
    // Strictly rising order rules out duplicates too, and together with the two checks above it
    // bounds the list by Portable and the detected set.
    for (std::size_t i = 1; i < isas.size(); ++i)
        QVERIFY(isas[i - 1] < isas[i]);
    // Asking for more than the processor has must fall back, not fail: where Sse2 is detected, a
    // request for Avx2 yields Sse2. A request for less is kept, which lets the other tests run the
    // lower kernels on a better machine.
    for (const Isa isa : {Isa::Portable, Isa::Sse2, Isa::Avx2})
        QCOMPARE(Blender(0.25, isa).isa(), std::min(isa, Crossfade::detectIsa()));
    QCOMPARE(QByteArray(Crossfade::isaName(Isa::Avx2)), QByteArray("avx2"));
}

void tst_Crossfade::knownBytes_data()
{
    QTest::addColumn<double>("weight");
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("previous");
    QTest::addColumn<int>("expected");
    // 33 + 100 w falls just short of 129.5; rounding to double lands on the tie.
    QTest::newRow("one 50 ms tick after a new game") << afterOneTick(50) << 33 << 133 << 130;
    // 37 + 100 w lies 3e-15 below 133.5: formed in 64 bits it rounds to double
    // on the tie (and then to even); formed in a double it would stay below.
    QTest::newRow("a near tie one 50 ms tick in") << afterOneTick(50) << 37 << 137 << 134;
    QTest::newRow("weight one is the previous board") << 1.0 << 17 << 240 << 240;
    QTest::newRow("weight zero is the source board") << 0.0 << 17 << 240 << 17;
    // 4 + 0.5 * 3 = 5.5 goes up to 6, and the next row's 4.5 goes down to 4. Rounding halves away
    // from zero would pass this row but fail that one.
    QTest::newRow("halfway tie rounds up to even") << 0.5 << 4 << 7 << 6;
    QTest::newRow("halfway tie rounds down to even") << 0.5 << 4 << 5 << 4;
    QTest::newRow("quarter tie rounds to even") << 0.25 << 0 << 10 << 2;
    QTest::newRow("tiny weight keeps the source") << 1e-300 << 200 << 0 << 200;
}

void tst_Crossfade::knownBytes()
{
    QFETCH(double, weight);
    QFETCH(int, source);
    QFETCH(int, previous);
    QFETCH(int, expected);
    const auto s = static_cast<std::uint8_t>(source);
    const auto p = static_cast<std::uint8_t>(previous);
    // The expected byte is checked against the reference first, so a wrong row or a wrong
    // reference shows up before any kernel is blamed.
    QCOMPARE(int(Crossfade::mixReference(s, p, weight)), expected);

    // Alone, and at a place inside the vector loop.
    std::uint8_t sources[64], previouses[64], targets[64];
    std::memset(sources, s, sizeof sources);
    std::memset(previouses, p, sizeof previouses);
    for (const Isa isa : Crossfade::supportedIsas()) {
        const Blender blend(weight, isa);
        std::memset(targets, 0, sizeof targets);
        blend(sources, previouses, targets, 1);
        QVERIFY2(targets[0] == expected, qPrintable(describe(isa, weight, s, p, targets[0], expected)));
        blend(sources, previouses, targets, sizeof targets);
        // Byte 40 of 64 lies inside a full vector whether the vectors are 16 or 32 bytes long,
        // whereas the one-byte call above can only use the code for leftovers.
        QVERIFY2(targets[40] == expected, qPrintable(describe(isa, weight, s, p, targets[40], expected)));
    }
}

void tst_Crossfade::everyPairMatchesTheReference_data()
{
    QTest::addColumn<QList<double>>("weights");
    QTest::newRow("one 50 ms tick after a new game") << QList<double>{afterOneTick(50)};
    for (const int milliseconds : {1, 2, 3, 7, 16, 17, 33, 50})
        addSweep(QStringLiteral("ticks %1 ms apart").arg(milliseconds), tickTrajectory(milliseconds));
    addSweep(QStringLiteral("one minus every multiple of the fade rate"), decimalForms());
    addSweep(QStringLiteral("random weights, uniform and scaled down"), randomWeights(testSeed(), 2000));
    addSweep(QStringLiteral("near ties of small fractions"), nearTies(64, 64));
    addSweep(QStringLiteral("near ties of large fractions"), nearTies(255, 4));
    addSweep(QStringLiteral("tiny weights and weights just below one"), tinyWeights());
    addSweep(QStringLiteral("where the kernel coefficient rounds"), coefficientBoundaries());
    QTest::newRow("zero, one, half and quarter") << QList<double>{0.0, 1.0, 0.5, 0.25, 0.75};
}

void tst_Crossfade::everyPairMatchesTheReference()
{
    QFETCH(QList<double>, weights);
    constexpr std::size_t Pairs = 65536;
    // Starting three bytes into each buffer keeps the pointers off the start of the allocation, so
    // the kernels have to cope with unaligned loads and stores.
    constexpr std::size_t Offset = 3;
    std::vector<std::uint8_t> sources(Pairs + Offset), previouses(Pairs + Offset);
    for (std::size_t i = 0; i < Pairs; ++i) {
        // The low byte of i is the source and the high byte the previous value, so 65536 positions
        // hold each combination once. Position 0x1234 pairs source 0x34 with previous 0x12.
        sources[Offset + i] = static_cast<std::uint8_t>(i);
        previouses[Offset + i] = static_cast<std::uint8_t>(i >> 8);
    }
    const std::uint8_t *s = sources.data() + Offset;
    const std::uint8_t *p = previouses.data() + Offset;
    std::vector<std::uint8_t> expected(Pairs), targets(Pairs + Offset);
    std::uint8_t *t = targets.data() + Offset;
    const std::vector<Isa> isas = Crossfade::supportedIsas();

    for (const double weight : weights) {
        Crossfade::blendReference(s, p, expected.data(), Pairs, weight);
        for (const Isa isa : isas) {
            Blender(weight, isa)(s, p, t, Pairs);
            if (std::memcmp(t, expected.data(), Pairs) == 0)
                continue;
            std::size_t i = 0;
            // Needs no bound, because memcmp has just reported that some byte differs.
            while (t[i] == expected[i])
                ++i;
            QFAIL(qPrintable(describe(isa, weight, s[i], p[i], t[i], expected[i])
                             + QStringLiteral("; random seed %1").arg(testSeed())));
        }
    }
}

void tst_Crossfade::pairsNearTiesMatchTheReference_data()
{
    // With eight steps on each side, the rows reach 2^-45, 2^-38 and 2^-16 away from the tie,
    // measured in w d.
    QTest::addColumn<double>("step");
    QTest::newRow("where rounding to double decides") << 0x1p-48;
    QTest::newRow("around the doubtful margin") << 0x1p-41;
    QTest::newRow("within the kernel error") << 0x1p-19;
}

// Every weight that puts w d a few steps from a half-integer n + 1/2, for each
// d and n; only the pairs with previous - source = +-d are near that tie.
void tst_Crossfade::pairsNearTiesMatchTheReference()
{
    QFETCH(double, step);
    const int stride = sweepStride();
    // The count is rounded up to match the loop: a stride of 4 visits 1, 5, ... 253, which is 258
    // / 4 = 64 differences.
    noteSampling(QStringLiteral("differences d"), (255 + stride - 1) / stride, 255);
    const std::vector<Isa> isas = Crossfade::supportedIsas();
    std::uint8_t sources[512], previouses[512], expected[512], targets[512];
    for (int d = 1; d <= 255; d += stride) {
        std::size_t count = 0;
        // Each s adds the pair both ways round, so the product is tested with both signs. That
        // makes 2 * (256 - d) pairs, at most 510 when d is 1, which fits the arrays of 512.
        for (int s = 0; s + d <= 255; ++s) {
            sources[count] = static_cast<std::uint8_t>(s);
            previouses[count++] = static_cast<std::uint8_t>(s + d);
            sources[count] = static_cast<std::uint8_t>(s + d);
            previouses[count++] = static_cast<std::uint8_t>(s);
        }
        for (int n = 0; n < d; ++n) {
            for (int j = -8; j <= 8; ++j) {
                // The sum is formed in long double because a double may be too short for it: n =
                // 200 with a step of 2^-48 takes 8 + 48 = 56 significant bits, and a double has
                // 53. Only the finished quotient is rounded to double.
                const double weight = static_cast<double>((n + 0.5L + j * static_cast<long double>(step)) / d);
                if (!(weight >= 0.0 && weight <= 1.0))
                    continue;
                Crossfade::blendReference(sources, previouses, expected, count, weight);
                for (const Isa isa : isas) {
                    Blender(weight, isa)(sources, previouses, targets, count);
                    for (std::size_t i = 0; i < count; ++i) {
                        if (targets[i] != expected[i])
                            QFAIL(qPrintable(describe(isa, weight, sources[i], previouses[i], targets[i],
                                                      expected[i])));
                    }
                }
            }
        }
    }
}

void tst_Crossfade::framesAndTailsMatchTheReference_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("sourceOffset");
    QTest::addColumn<int>("previousOffset");
    QTest::addColumn<int>("targetOffset");
    QTest::newRow("one byte") << 1 << 1 << 2 << 3;
    QTest::newRow("fifteen bytes, one short of a short vector") << 15 << 0 << 5 << 9;
    QTest::newRow("thirty-one bytes, one short of a long vector") << 31 << 7 << 0 << 1;
    QTest::newRow("thirty-three bytes, a long vector and one") << 33 << 13 << 29 << 30;
    // A row of 640 pixels at 3 bytes each is 1920 bytes, so this count stops one byte before a
    // multiple of both vector lengths.
    QTest::newRow("one row but one of a wide frame") << 1919 << 1 << 17 << 3;
    QTest::newRow("a whole 640 by 160 frame, aligned") << 640 * 160 * 3 << 0 << 0 << 0;
    QTest::newRow("a whole 640 by 160 frame, unaligned") << 640 * 160 * 3 << 5 << 11 << 63;
}

void tst_Crossfade::framesAndTailsMatchTheReference()
{
    QFETCH(int, count);
    QFETCH(int, sourceOffset);
    QFETCH(int, previousOffset);
    QFETCH(int, targetOffset);
    // The offsets in the rows must stay below this. The inputs have Slack spare bytes for them,
    // and the target has Slack in front and Slack behind, so offset 63 still leaves one guard byte
    // after the end.
    constexpr int Slack = 64;
    constexpr std::uint8_t Untouched = 0xA5;
    const quint64 seed = testSeed();
    std::mt19937 generator(static_cast<std::mt19937::result_type>(seed));
    std::vector<std::uint8_t> sources(count + Slack), previouses(count + Slack);
    for (std::uint8_t &byte : sources)
        byte = static_cast<std::uint8_t>(generator());
    for (std::uint8_t &byte : previouses)
        byte = static_cast<std::uint8_t>(generator());
    const std::uint8_t *s = sources.data() + sourceOffset;
    const std::uint8_t *p = previouses.data() + previousOffset;

    // A whole fade at 50 ms ticks, plus weights with many doubtful products.
    QList<double> weights = tickTrajectory(50);
    // One half gives a tie for each odd difference, 0.75 for differences such as 2, where the
    // product is 1.5, and 0.3 comes very close to one at 5.
    weights << 0.5 << 0.3 << 0.75;
    std::vector<std::uint8_t> expected(count);
    std::vector<std::uint8_t> targets(count + 2 * Slack);
    for (const double weight : weights) {
        Crossfade::blendReference(s, p, expected.data(), count, weight);
        for (const Isa isa : Crossfade::supportedIsas()) {
            // Refilled for each kernel, so that correct bytes left by the previous one cannot hide
            // a byte that this one did not write.
            std::fill(targets.begin(), targets.end(), Untouched);
            std::uint8_t *t = targets.data() + Slack + targetOffset;
            Blender(weight, isa)(s, p, t, count);
            for (int i = 0; i < count; ++i) {
                if (t[i] != expected[i])
                    QFAIL(qPrintable(describe(isa, weight, s[i], p[i], t[i], expected[i])
                                     + QStringLiteral(" at byte %1; random seed %2").arg(i).arg(seed)));
            }
            for (std::size_t i = 0; i < targets.size(); ++i) {
                // Both ends are compared as signed distances from the start of the buffer, with
                // the end excluded, so the byte directly after the last target byte already counts
                // as outside.
                const bool inside = t - targets.data() <= std::ptrdiff_t(i)
                        && std::ptrdiff_t(i) < t - targets.data() + count;
                if (!inside && targets[i] != Untouched)
                    QFAIL(qPrintable(QStringLiteral("%1 at weight %2 wrote outside the target")
                                             .arg(QLatin1String(Crossfade::isaName(isa)))
                                             .arg(weight, 0, 'g', 17)));
            }
        }
    }
}

// Where long double is the extended format, the x87 unit checks the integer
// model that the other ABIs use, on weights no fade reaches too.
void tst_Crossfade::integerModelMatchesTheX87Unit_data()
{
    QTest::addColumn<QList<double>>("weights");
    for (const int milliseconds : {1, 3, 50})
        addSweep(QStringLiteral("ticks %1 ms apart").arg(milliseconds), tickTrajectory(milliseconds));
    // A different offset on the seed gives this row other weights than the sweep in
    // everyPairMatchesTheReference_data.
    addSweep(QStringLiteral("random weights, uniform and scaled down"), randomWeights(testSeed() + 1, 300));
    addSweep(QStringLiteral("near ties of small fractions"), nearTies(32, 32));
    addSweep(QStringLiteral("tiny weights and weights just below one"), tinyWeights());
    QTest::newRow("zero, one, half and quarter") << QList<double>{0.0, 1.0, 0.5, 0.25, 0.75};
}

void tst_Crossfade::integerModelMatchesTheX87Unit()
{
    if (!Crossfade::NativeExtended)
        QSKIP("long double is not the extended format here: the golden frames check the integer model");
    QFETCH(QList<double>, weights);
    for (const double weight : weights) {
        for (int pair = 0; pair < 65536; ++pair) {
            const auto s = static_cast<std::uint8_t>(pair), p = static_cast<std::uint8_t>(pair >> 8);
            const int unit = Crossfade::mixReference(s, p, weight);
            const int model = Crossfade::Extended::mix(s, p, weight);
            // The unit's value is the reference here and the model's the result. Isa::Portable
            // only fills the name in the message, as no Blender is involved.
            if (unit != model)
                QFAIL(qPrintable(QStringLiteral("integer model: ") + describe(Isa::Portable, weight, s, p, model, unit)));
        }
    }
}

void tst_Crossfade::integerStepMatchesTheX87Unit_data()
{
    QTest::addColumn<QList<double>>("weights");
    QList<double> fades;
    for (const int milliseconds : {1, 2, 3, 16, 46})
        fades += tickTrajectory(milliseconds);
    addSweep(QStringLiteral("every weight of five even fades"), fades);
    addSweep(QStringLiteral("random weights, uniform and scaled down"), randomWeights(testSeed() + 2, 2000));
    // 0.0007, 0.0014 and 0.0021 are what 1, 2 and 3 ms take off, so for these weights the step and
    // the weight are nearly equal and the last bit decides whether anything is left.
    QList<double> edges{0.0, 1.0, 0x1p-11, 0.0007, 0.0014, 0.0021};
    // Walks a copy, because the loop appends to edges itself. The six values get seven more
    // entries each, 48 in all.
    for (const double edge : QList<double>(edges))
        appendWithNeighbours(edges, edge, 3);
    QTest::newRow("where a tick's step meets the weight") << edges;
}

void tst_Crossfade::integerStepMatchesTheX87Unit()
{
    if (!Crossfade::NativeExtended)
        QSKIP("long double is not the extended format here: the golden frames check the integer model");
    QFETCH(QList<double>, weights);
    // From weight 1.0, 1428 ms takes off 0.9996 and leaves a little, while 1429 ms takes off
    // 1.0003 and passes zero. The largest 32-bit value goes far beyond any fade.
    const std::uint64_t elapsedTimes[] = {0, 1, 2, 3, 7, 16, 46, 50, 700, 1428, 1429, 2047, 2048, 0xFFFFFFFFu};
    for (const double weight : weights) {
        for (const std::uint64_t elapsed : elapsedTimes) {
            const double unit = Crossfade::nextWeight(weight, elapsed);
            const double model = Crossfade::Extended::nextWeight(weight, elapsed);
            // Compares bits rather than values, since == would accept -0.0 for 0.0.
            if (std::bit_cast<quint64>(unit) != std::bit_cast<quint64>(model))
                QFAIL(qPrintable(QStringLiteral("%1 ms after %2: the unit stores %3, the integer model %4")
                                         .arg(elapsed)
                                         .arg(weight, 0, 'g', 17)
                                         .arg(unit, 0, 'g', 17)
                                         .arg(model, 0, 'g', 17)));
        }
    }
}

// No application object is created, as nothing here needs widgets or an event loop.
QTEST_APPLESS_MAIN(tst_Crossfade)

#include "tst_crossfade.moc"
