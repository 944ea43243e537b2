#include "boardfixture.h"

#include <utility>

// Ticks rest while nothing on screen can change. Whatever happens after a rest
// must look exactly as if the 1 ms timer had ticked all along.
class tst_Rest : public QObject
{
    Q_OBJECT

private slots:
    void ticksRestOnceTheBoardStandsStill();
    void pressWakesTicksUntilTheMarkIsShown();
    void pressOnARestingBoardIsShownWithoutWaitingAnInterval();
    void restingMatchesATimerThatNeverStopped_data();
    void restingMatchesATimerThatNeverStopped();
};

namespace {
constexpr std::uint32_t Start = 3'600'000;

enum class Scenario { Press, SolvingPress, PressDuringFade };

// Two windows side by side: one ticked every millisecond, one whose timer rests.
struct Pair
{
    Pair()
    {
        // The same draws for both windows: notes alternate 5, 6, 5, ...
        Platform::setRandomSource([](int) { return 5; });
        reference = createHandTickedForm();
        resting = CreateForm1();
    }
    ~Pair() { Platform::setRandomSource({}); }

    /* Time passes: the reference ticks every millisecond, the resting window only while
       its timer runs. The state is compared on every tick; the frames in full at the
       first and last tick and after a press, and in sampled rows on the ticks between.
       While the resting window rests nothing on its screen can change, so a stretch of
       rest is compared once, at its end. */
    void advance(ManualClock &clock, int milliseconds)
    {
        for (int ms = 0; ms < milliseconds; ++ms) {
            ++clock.now;
            reference->Timer1Timer(reference->Timer1);
            const bool ticking = resting->Timer1->isTicking();
            if (ticking)
                resting->Timer1->tick();
            QCOMPARE(resting->FAlpha, reference->FAlpha);
            if (!ticking)
                continue;
            QCOMPARE(resting->FPrevTime, reference->FPrevTime);
            const QImage &shown = resting->Image1->picture();
            const QImage &expected = reference->Image1->picture();
            if (std::exchange(m_wholeFrameNext, false))
                QVERIFY2(shown == expected, "the frames differ");
            else
                QVERIFY2(sameRows(shown, expected, sampledRows(ms)), "the frames differ in a sampled row");
            if (QTest::currentTestFailed())
                return;
        }
        QVERIFY2(resting->Image1->picture() == reference->Image1->picture(), "the frames differ at the end");
        m_wholeFrameNext = true;
    }

    void click(int row, int column)
    {
        clickCell(*reference, row, column);
        clickCell(*resting, row, column);
        QCOMPARE(resting->FPrevTime, reference->FPrevTime);
        QCOMPARE(resting->FAlpha, reference->FAlpha);
        QVERIFY2(resting->Image1->picture() == reference->Image1->picture(), "the frames differ after a press");
        m_wholeFrameNext = true;
    }

    std::unique_ptr<TForm1> reference;
    std::unique_ptr<TForm1> resting;

private:
    bool m_wholeFrameNext = true;
};
} // namespace

void tst_Rest::ticksRestOnceTheBoardStandsStill()
{
    ManualClock clock(Start);
    const auto form = CreateForm1();
    QVERIFY(form->Timer1->isTicking());
    form->Timer1->tick();
    QCOMPARE(form->FAlpha, 0.0);
    QVERIFY(!form->Timer1->isTicking());
    QCOMPARE(form->Image1->picture(), form->FBackBuffer);
}

void tst_Rest::pressWakesTicksUntilTheMarkIsShown()
{
    ManualClock clock(Start);
    const auto form = CreateForm1();
    form->Timer1->tick();
    clock.now += 60'000;
    clickCell(*form, 2, 5);
    QCOMPARE(form->FPrevTime, clock.now); // the tick it woke came first
    QVERIFY(form->Timer1->isTicking());
    QVERIFY(form->Image1->picture() != form->FBackBuffer);
    ++clock.now;
    form->Timer1->tick();
    QCOMPARE(form->Image1->picture(), form->FBackBuffer);
    QVERIFY(!form->Timer1->isTicking());
}

void tst_Rest::pressOnARestingBoardIsShownWithoutWaitingAnInterval()
{
    ManualClock clock(Start);
    const auto form = CreateForm1();
    form->Timer1->tick();
    QVERIFY(!form->Timer1->isTicking());
    // No interval can pass in this test: only the tick after the wake can show the mark.
    form->Timer1->setInterval(3'600'000);
    ++clock.now;
    clickCell(*form, 2, 5);
    QVERIFY(form->Image1->picture() != form->FBackBuffer);
#ifdef __EMSCRIPTEN__
    // A page's timers and animation frames come only once the browser has its
    // one thread back, which the loop's passes never give it.
    QTRY_COMPARE(form->Image1->picture(), form->FBackBuffer);
#else
    QCoreApplication::processEvents();
    QCOMPARE(form->Image1->picture(), form->FBackBuffer);
#endif
    QCOMPARE(form->FPrevTime, clock.now);
}

void tst_Rest::restingMatchesATimerThatNeverStopped_data()
{
    QTest::addColumn<Scenario>("scenario");
    QTest::addColumn<int>("idle");
    for (int idle : {1, 2, 17, 1500, 20'000}) {
        QTest::addRow("press after %d ms at rest", idle) << Scenario::Press << idle;
        QTest::addRow("solving press after %d ms at rest", idle) << Scenario::SolvingPress << idle;
        QTest::addRow("press during fade after %d ms at rest", idle) << Scenario::PressDuringFade << idle;
    }
}

void tst_Rest::restingMatchesATimerThatNeverStopped()
{
    QFETCH(Scenario, scenario);
    QFETCH(int, idle);
    ManualClock clock(Start);
    Pair pair;
    const auto places = placesOf(pair.reference->FCurrentNote);
    pair.advance(clock, 3);
    QVERIFY(!pair.resting->Timer1->isTicking());

    switch (scenario) {
    case Scenario::Press:
        pair.advance(clock, idle);
        pair.click(0, 0);
        pair.advance(clock, 5);
        break;
    case Scenario::SolvingPress:
        for (int i = 0; i < 3; ++i) {
            pair.click(places[i].y(), places[i].x());
            pair.advance(clock, 2);
        }
        pair.advance(clock, idle);
        pair.click(places[3].y(), places[3].x());
        QCOMPARE(pair.resting->FAlpha, 1.0);
        pair.advance(clock, 1500);
        break;
    case Scenario::PressDuringFade:
        pair.advance(clock, idle);
        for (const QPoint &place : places)
            pair.click(place.y(), place.x());
        pair.advance(clock, 300);
        pair.click(1, 1);
        pair.advance(clock, 1500);
        break;
    }
    QCOMPARE(pair.resting->FAlpha, 0.0);
    QVERIFY(!pair.resting->Timer1->isTicking());
}

QTEST_MAIN(tst_Rest)
#include "tst_rest.moc"
