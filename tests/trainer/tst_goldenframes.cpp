#include "golden/golden_frames.h"
#include "trainer/crossfade.h"

#include <QCryptographicHash>
#include <QTest>

#include <bit>
#include <cstdio>
#include <vector>

// The fade's weights and frames, tick by tick, against a table made once from
// exact rationals (golden/make_frames.py), not by this code: the same on every
// ABI. The frames hold every byte pair once, so a digest checks the blend of
// any board at that weight. The table digests the frames of the ticks where the
// format's roundings can decide a byte, and a tick in 25 besides.
class tst_GoldenFrames : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void weightsFollowTheSchedule_data();
    void weightsFollowTheSchedule();
    void framesMatchTheTable_data();
    void framesMatchTheTable();

private:
    std::vector<std::uint8_t> m_source, m_previous;
};

using Crossfade::Isa;

namespace {

constexpr std::size_t RowBytes = std::size_t{Golden::Width} * 3;
constexpr std::size_t FrameBytes = RowBytes * Golden::Height;

QString hex(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%a", value);
    return QString::fromLatin1(text);
}

QString where(const Golden::Schedule &schedule, int tick)
{
    return QStringLiteral("tick %1 (clock %2) of \"%3\"")
            .arg(tick)
            .arg(schedule.ticks[tick].clock)
            .arg(QLatin1String(schedule.name));
}

void addScheduleRows()
{
    QTest::addColumn<int>("schedule");
    for (int i = 0; i < int(std::size(Golden::Schedules)); ++i)
        QTest::newRow(Golden::Schedules[i].name) << i;
}

} // namespace

// Every byte pair (source low, previous high) once, then xorshift32 bytes.
void tst_GoldenFrames::initTestCase()
{
    m_source.resize(FrameBytes);
    m_previous.resize(FrameBytes);
    for (std::size_t i = 0; i < 65536; ++i) {
        m_source[i] = static_cast<std::uint8_t>(i);
        m_previous[i] = static_cast<std::uint8_t>(i >> 8);
    }
    std::uint32_t state = Golden::InputSeed;
    for (std::size_t i = 65536; i < FrameBytes; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        m_source[i] = static_cast<std::uint8_t>(state);
        m_previous[i] = static_cast<std::uint8_t>(state >> 8);
    }
}

void tst_GoldenFrames::weightsFollowTheSchedule_data()
{
    addScheduleRows();
}

// From 1.0 at the schedule's start, each tick's elapsed time taken as the
// presenter takes it: a 32-bit difference, so a wrap counts the small one.
void tst_GoldenFrames::weightsFollowTheSchedule()
{
    QFETCH(int, schedule);
    const Golden::Schedule &golden = Golden::Schedules[schedule];
    double weight = 1.0;
    std::uint32_t previous = golden.start;
    for (int tick = 0; tick < golden.tickCount; ++tick) {
        const std::uint32_t now = golden.ticks[tick].clock;
        weight = Crossfade::nextWeight(weight, std::uint64_t{std::uint32_t(now - previous)});
        previous = now;
        const double expected = std::bit_cast<double>(golden.ticks[tick].weightBits);
        if (std::bit_cast<std::uint64_t>(weight) != golden.ticks[tick].weightBits)
            QFAIL(qPrintable(QStringLiteral("%1: weight %2, the table has %3")
                                     .arg(where(golden, tick), hex(weight), hex(expected))));
        const double integer = Crossfade::Extended::nextWeight(
                tick == 0 ? 1.0 : std::bit_cast<double>(golden.ticks[tick - 1].weightBits),
                std::uint64_t{std::uint32_t(now - (tick == 0 ? golden.start : golden.ticks[tick - 1].clock))});
        if (std::bit_cast<std::uint64_t>(integer) != golden.ticks[tick].weightBits)
            QFAIL(qPrintable(QStringLiteral("%1: the integer model's weight %2, the table has %3")
                                     .arg(where(golden, tick), hex(integer), hex(expected))));
    }
}

void tst_GoldenFrames::framesMatchTheTable_data()
{
    addScheduleRows();
}

// Each tick's frame at the table's weight, through every kernel this processor
// runs, row by row as the presenter blends: first the bytes the table gives in
// the clear (where quad or double arithmetic would show another), then the digest.
void tst_GoldenFrames::framesMatchTheTable()
{
    QFETCH(int, schedule);
    const Golden::Schedule &golden = Golden::Schedules[schedule];
    std::vector<std::uint8_t> target(FrameBytes);
    for (int tick = 0; tick < golden.tickCount; ++tick) {
        const Golden::Tick &expected = golden.ticks[tick];
        if (!expected.digest)
            continue;
        const double weight = std::bit_cast<double>(expected.weightBits);
        for (int i = 0; i < expected.clearCount; ++i) {
            const Golden::ClearByte &byte = expected.clear[i];
            const int reference = Crossfade::mixReference(byte.source, byte.previous, weight);
            const int integer = Crossfade::Extended::mix(byte.source, byte.previous, weight);
            if (reference != byte.shown || integer != byte.shown)
                QFAIL(qPrintable(QStringLiteral("%1, weight %2: source %3 and previous %4 blend to %5 "
                                                "(integer model %6), the table has %7")
                                         .arg(where(golden, tick), hex(weight))
                                         .arg(byte.source)
                                         .arg(byte.previous)
                                         .arg(reference)
                                         .arg(integer)
                                         .arg(byte.shown)));
        }
        for (const Isa isa : Crossfade::supportedIsas()) {
            const std::uint8_t *shown = m_source.data();
            if (weight != 0) {
                const Crossfade::Blender blend(weight, isa);
                for (std::size_t row = 0; row < FrameBytes; row += RowBytes)
                    blend(&m_source[row], &m_previous[row], &target[row], RowBytes);
                shown = target.data();
            }
            const QByteArray digest = QCryptographicHash::hash(
                    QByteArrayView(shown, qsizetype(FrameBytes)), QCryptographicHash::Sha256).toHex().left(16);
            if (digest != expected.digest)
                QFAIL(qPrintable(QStringLiteral("%1, weight %2, %3: frame digest %4, the table has %5")
                                         .arg(where(golden, tick), hex(weight),
                                              QLatin1String(Crossfade::isaName(isa)),
                                              QLatin1String(digest), QLatin1String(expected.digest))));
        }
    }
}

QTEST_APPLESS_MAIN(tst_GoldenFrames)

#include "tst_goldenframes.moc"
