#include "boardfixture.h"

#include <cmath>
#include <numeric>

// The fade under a clock that misbehaves: its 32-bit counter wrapping in the
// middle of a fade, ticks that stall for seconds or weeks, bursts of ticks in
// one millisecond, games solved while the last one still fades. The window
// keeps its real timer, which rests and wakes as in the program; the test
// only delivers the ticks a running timer would and checks every one of them.

namespace {

struct Step
{
    enum Kind { Wait, Ticks, Solve } kind;
    // Wait: milliseconds in all and between ticks; Ticks: how many in this millisecond.
    quint64 amount = 0;
    quint64 every = 0;
};
using Steps = QList<Step>;

/* Time passes; a running timer ticks every `every` ms of it. */
Step wait(quint64 ms, quint64 every = 1)
{
    return {Step::Wait, ms, every};
}
Step ticks(quint64 count)
{
    return {Step::Ticks, count, 0};
}
Step solve()
{
    return {Step::Solve};
}

constexpr quint64 Day = 24ull * 3600 * 1000;
constexpr quint64 FullFadeMs = 1429; // 1 / 0.0007, rounded up

/* Where a shown byte of these rows is more than half a unit from the mix the weight asks for. */
template <typename Rows>
QString mixFault(const QImage &shown, const QImage &next, const QImage &previous, double weight, const Rows &rows)
{
    if (shown.size() != next.size() || shown.format() != next.format())
        return QStringLiteral("a %1x%2 picture shown for a %3x%4 board")
                .arg(shown.width()).arg(shown.height()).arg(next.width()).arg(next.height());
    const int rowBytes = next.width() * 3;
    for (const int row : rows) {
        const uchar *shownRow = shown.constScanLine(row);
        const uchar *nextRow = next.constScanLine(row);
        const uchar *previousRow = previous.constScanLine(row);
        for (int i = 0; i < rowBytes; ++i) {
            const double mix = (1 - weight) * nextRow[i] + weight * previousRow[i];
            if (std::abs(shownRow[i] - mix) > 0.5 + 1e-9)
                return QStringLiteral("byte %1 of row %2 is %3 where the mix at weight %4 is %5")
                        .arg(i).arg(row).arg(shownRow[i]).arg(weight, 0, 'g', 17).arg(mix);
        }
    }
    return {};
}

QList<int> allRows(const QImage &image)
{
    QList<int> rows(image.height());
    std::iota(rows.begin(), rows.end(), 0);
    return rows;
}

// The program's window with a spy on every tick, and what the ticks must show.
class Fade
{
public:
    explicit Fade(ManualClock &clock) : m_clock(clock), m_form(CreateForm1())
    {
        // The start-up game measures its fade from the clock's zero.
        m_lastTick = m_form->FPrevTime;
        const auto tick = m_form->Timer1->OnTimer;
        m_form->Timer1->OnTimer = [this, tick](QObject *sender) {
            tick(sender);
            checkTick();
        };
    }

    TForm1 &form() { return *m_form; }
    QString fault() const { return m_fault; }
    int ticksSeen() const { return m_ticks; }

    void run(const Step &step)
    {
        m_wholeFrameNext = true;
        const int ticksBefore = m_ticks;
        switch (step.kind) {
        case Step::Wait:
            for (quint64 waited = 0; waited < step.amount && m_fault.isEmpty();) {
                const quint64 stride = std::min(step.every, step.amount - waited);
                advance(stride);
                waited += stride;
                if (m_form->Timer1->isTicking())
                    m_form->Timer1->tick();
            }
            break;
        case Step::Ticks:
            for (quint64 i = 0; i < step.amount && m_form->Timer1->isTicking() && m_fault.isEmpty(); ++i)
                m_form->Timer1->tick();
            break;
        case Step::Solve:
            solveNow();
            break;
        }
        // The step's last tick left its frame on screen; nothing has changed it since.
        if (step.kind != Step::Solve && m_ticks > ticksBefore)
            checkFrame(m_form->FAlpha, allRows(m_form->FBackBuffer));
    }

    /* After the last step: the fade is over, the timer rests, the board shows as drawn. */
    void checkSettled()
    {
        expect(m_form->FAlpha == 0, QStringLiteral("the fade still runs at weight %1").arg(m_form->FAlpha));
        expect(!m_form->Timer1->isTicking(), "the timer still ticks after the fade ended");
        expect(m_form->Image1->picture() == m_form->FBackBuffer, "the settled board is not the board as drawn");
    }

private:
    void expect(bool ok, const QString &what)
    {
        if (!ok && m_fault.isEmpty())
            m_fault = QStringLiteral("at clock %1, %2 ms after the last new game: %3")
                              .arg(m_clock.now).arg(m_sinceNewGame).arg(what);
    }

    void advance(quint64 ms)
    {
        m_clock.now += static_cast<std::uint32_t>(ms);
        m_sinceNewGame += ms;
    }

    void solveNow()
    {
        const QString asked = m_form->Label1->caption();
        const QByteArray fadingOut = bytesOf(m_form->FPrevBuffer);
        const bool fading = m_form->FAlpha > 0;
        solveGame(*m_form);
        // Until the next tick the screen keeps the frame of the last one.
        m_wholeFrameNext = true;
        expect(m_form->Label1->caption() != asked, "the solving press started no new game");
        expect(m_form->FAlpha == 1.0, QStringLiteral("a new game starts its fade at %1").arg(m_form->FAlpha));
        expect(m_form->Timer1->isTicking(), "the timer rests right after a new game");
        // The fade starts over from the board just solved, not from the one still fading out.
        if (fading)
            expect(bytesOf(m_form->FPrevBuffer) != fadingOut, "the fade went on from the older board");
        expect(bytesOf(m_form->FPrevBuffer) != bytesOf(m_form->FBackBuffer), "the solved board equals the new one");
        // The tick that woke for the first press measured the time up to it.
        m_sinceFadeStart = 0;
        m_sinceNewGame = 0;
    }

    void checkTick()
    {
        ++m_ticks;
        const std::uint32_t now = m_clock.now;
        m_sinceFadeStart += static_cast<std::uint32_t>(now - m_lastTick);
        m_lastTick = now;
        const double weight = m_form->FAlpha;
        const double expected = std::max(0.0, 1.0 - double(m_sinceFadeStart) * 0.0007);
        expect(weight >= 0 && weight <= 1, QStringLiteral("the weight is %1").arg(weight, 0, 'g', 17));
        expect(std::abs(weight - expected) < 1e-9,
               QStringLiteral("the weight is %1, %2 ms into the fade it is %3")
                       .arg(weight, 0, 'g', 17).arg(m_sinceFadeStart).arg(expected, 0, 'g', 17));
        if (m_sinceNewGame >= FullFadeMs)
            expect(weight == 0, QStringLiteral("the fade still shows at weight %1").arg(weight, 0, 'g', 17));
        // Every row of the frame on the first tick of a step and where a board is shown
        // unmixed; a few rows, read in place, on the ticks between.
        if (m_wholeFrameNext || weight == 0 || weight == 1)
            checkFrame(weight, allRows(m_form->FBackBuffer));
        else
            checkFrame(weight, sampledRows(m_ticks));
        m_wholeFrameNext = false;
    }

    template <typename Rows>
    void checkFrame(double weight, const Rows &rows)
    {
        const QImage &shown = m_form->Image1->picture();
        if (weight == 0)
            expect(sameRows(shown, m_form->FBackBuffer, rows), "at weight 0 the shown board is not the new one");
        else if (weight == 1)
            expect(sameRows(shown, m_form->FPrevBuffer, rows), "at weight 1 the shown board is not the solved one");
        else if (const QString fault = mixFault(shown, m_form->FBackBuffer, m_form->FPrevBuffer, weight, rows);
                 !fault.isEmpty())
            expect(false, fault);
    }

    ManualClock &m_clock;
    std::unique_ptr<TForm1> m_form;
    std::uint32_t m_lastTick = 0;
    quint64 m_sinceFadeStart = 0;
    quint64 m_sinceNewGame = 0;
    int m_ticks = 0;
    bool m_wholeFrameNext = true;
    QString m_fault;
};

} // namespace

Q_DECLARE_METATYPE(Steps)

class tst_Time : public QObject
{
    Q_OBJECT

private slots:
    void fadeFollowsTheClock_data();
    void fadeFollowsTheClock();
};

void tst_Time::fadeFollowsTheClock_data()
{
    QTest::addColumn<quint64>("start");
    QTest::addColumn<Steps>("steps");

    constexpr quint64 Wrap = 1ull << 32;
    const quint64 hour = 3'600'000;

    QTest::newRow("counter wraps mid-fade, 1 ms ticks")
            << Wrap - 700 << Steps{wait(3), solve(), wait(1500)};
    QTest::newRow("counter wraps mid-fade, display-frame ticks")
            << Wrap - 503 << Steps{wait(3), solve(), wait(1500, 16)};
    QTest::newRow("counter wraps on the tick that ends the fade")
            << Wrap - 1429 - 3 << Steps{wait(3), solve(), wait(1600)};
    QTest::newRow("burst of ticks on both sides of the wrap")
            << Wrap - 300 << Steps{wait(3), solve(), wait(296), ticks(50), wait(1), ticks(50),
                                   wait(1), ticks(50), wait(1200)};
    QTest::newRow("bursts of ticks every millisecond of a fade")
            << hour << Steps{wait(3), solve(), ticks(20), wait(1), ticks(20), wait(1), ticks(20),
                              wait(700), ticks(100), wait(800)};
    QTest::newRow("stall of 5 s mid-fade")
            << hour << Steps{wait(3), solve(), wait(300), wait(5000, 5000), wait(20)};
    QTest::newRow("stall of 1 s across the wrap")
            << Wrap - 400 << Steps{wait(3), solve(), wait(200), wait(1000, 1000), wait(300)};
    QTest::newRow("stall of 1.4 s, just short of the fade's end")
            << hour << Steps{wait(3), solve(), wait(1428, 1428), wait(1), wait(10)};
    QTest::newRow("stall of 25 days mid-fade")
            << hour << Steps{wait(3), solve(), wait(300), wait(25 * Day, 25 * Day), wait(20)};
    QTest::newRow("stall of 2^32 - 1 ms mid-fade")
            << hour << Steps{wait(3), solve(), wait(300), wait(Wrap - 1, Wrap - 1), wait(20)};
    QTest::newRow("started 30 days after boot")
            << 30 * Day << Steps{ticks(1), wait(20)};
    QTest::newRow("started just before the counter wraps")
            << Wrap - 2 << Steps{ticks(1), wait(20), solve(), wait(1500)};
    QTest::newRow("game solved mid-fade")
            << hour << Steps{wait(3), solve(), wait(400), solve(), wait(1500)};
    QTest::newRow("game solved mid-fade across the wrap")
            << Wrap - 600 << Steps{wait(3), solve(), wait(500), solve(), wait(1500, 7)};
    QTest::newRow("game solved just before the fade ends")
            << hour << Steps{wait(3), solve(), wait(1428), solve(), wait(1500)};
    QTest::newRow("two games solved in one millisecond")
            << hour << Steps{wait(3), solve(), solve(), ticks(3), wait(1500)};
    QTest::newRow("game solved after a stall mid-fade")
            << Wrap - 100 << Steps{wait(3), solve(), wait(50), wait(3000, 3000), solve(), wait(1500, 16)};
    QTest::newRow("game solved after resting across the wrap")
            << Wrap - 50 << Steps{wait(3), wait(200), solve(), wait(1500)};
}

void tst_Time::fadeFollowsTheClock()
{
    QFETCH(quint64, start);
    QFETCH(Steps, steps);
    ManualClock clock(static_cast<std::uint32_t>(start));
    Fade fade(clock);
    for (const Step &step : steps) {
        fade.run(step);
        QVERIFY2(fade.fault().isEmpty(), qPrintable(fade.fault()));
    }
    fade.checkSettled();
    QVERIFY2(fade.fault().isEmpty(), qPrintable(fade.fault()));
    QVERIFY(fade.ticksSeen() > 0);
}

QTEST_MAIN(tst_Time)
#include "tst_time.moc"
