#include "allocationcount.h"
#include "boardfixture.h"

#include <cmath>

// The tick: the fade weight follows the test's clock, and every tick shows
// either the current board or its mix with the solved one.
class tst_Presenter : public QObject
{
    Q_OBJECT

private slots:
    void boardAreaIsEmptyUntilTheFirstTick();
    void firstTickShowsTheBoardAtOnce();
    void firstTickSoonAfterTheClockStartedFades();
    void ticksInOneMillisecondKeepTheWeight();
    void tickRightAfterNewGameShowsThePreviousBoard();
    void weightFollowsElapsedTime_data();
    void weightFollowsElapsedTime();
    void pressDuringFadeShowsInTheGrowingShare();
    void pressShowsAtTheNextTickNotBefore();
    void clockWrapCountsTheSmallDifference();
    void fadeEndsOnTheBackBufferExactly();
    void ticksAllocateNothing();
};

namespace {
constexpr std::uint32_t LongAfterBoot = 3'600'000;

/* Whether every shown byte is one of the two integers nearest to the mix. */
bool showsMix(const QByteArray &shown, const QImage &next, const QImage &previous, double weight)
{
    const QByteArray nextBytes = bytesOf(next), previousBytes = bytesOf(previous);
    for (int i = 0; i < shown.size(); ++i) {
        const double mix = (1 - weight) * uchar(nextBytes[i]) + weight * uchar(previousBytes[i]);
        if (std::abs(uchar(shown[i]) - mix) > 0.5 + 1e-9)
            return false;
    }
    return true;
}

/* A solved game whose fade starts from the tick at the clock's current time. */
void solveAfterTick(TForm1 &form, ManualClock &clock)
{
    form.Timer1Timer(form.Timer1);
    QCOMPARE(form.FAlpha, 0.0);
    solveGame(form);
    QCOMPARE(form.FAlpha, 1.0);
    QCOMPARE(form.FPrevTime, clock.now);
}
} // namespace

void tst_Presenter::boardAreaIsEmptyUntilTheFirstTick()
{
    ManualClock clock(LongAfterBoot);
    const auto form = createHandTickedForm();
    QVERIFY(form->Image1->picture().isNull());
    QCOMPARE(form->FPrevTime, 0u);
}

void tst_Presenter::firstTickShowsTheBoardAtOnce()
{
    ManualClock clock(LongAfterBoot);
    const auto form = createHandTickedForm();
    form->Timer1Timer(form->Timer1);
    QCOMPARE(form->FAlpha, 0.0);
    QCOMPARE(form->FPrevTime, LongAfterBoot);
    QCOMPARE(form->Image1->picture().size(), QSize(640, 160));
    QCOMPARE(shownBytes(*form), bytesOf(form->FBackBuffer));
}

void tst_Presenter::firstTickSoonAfterTheClockStartedFades()
{
    ManualClock clock(1000);
    const auto form = createHandTickedForm();
    form->Timer1Timer(form->Timer1);
    QVERIFY(qAbs(form->FAlpha - 0.3) < 1e-12);
    QVERIFY(showsMix(shownBytes(*form), form->FBackBuffer, form->FPrevBuffer, 0.3));
}

void tst_Presenter::ticksInOneMillisecondKeepTheWeight()
{
    ManualClock clock(LongAfterBoot);
    const auto form = createHandTickedForm();
    solveAfterTick(*form, clock);
    clock.now += 10;
    form->Timer1Timer(form->Timer1);
    const double weight = form->FAlpha;
    const QByteArray shown = shownBytes(*form);
    form->Timer1Timer(form->Timer1);
    form->Timer1Timer(form->Timer1);
    QCOMPARE(form->FAlpha, weight);
    QCOMPARE(shownBytes(*form), shown);
}

void tst_Presenter::tickRightAfterNewGameShowsThePreviousBoard()
{
    ManualClock clock(LongAfterBoot);
    const auto form = createHandTickedForm();
    solveAfterTick(*form, clock);
    form->Timer1Timer(form->Timer1);
    QCOMPARE(form->FAlpha, 1.0);
    QCOMPARE(shownBytes(*form), bytesOf(form->FPrevBuffer));
}

void tst_Presenter::weightFollowsElapsedTime_data()
{
    QTest::addColumn<int>("spacing");
    QTest::newRow("every millisecond") << 1;
    QTest::newRow("every 7 ms") << 7;
    QTest::newRow("a display frame") << 16;
    QTest::newRow("every 50 ms") << 50;
    QTest::newRow("one long stall") << 700;
}

void tst_Presenter::weightFollowsElapsedTime()
{
    QFETCH(int, spacing);
    ManualClock clock(LongAfterBoot);
    const auto form = createHandTickedForm();
    solveAfterTick(*form, clock);
    for (int elapsed = 0; elapsed < 700;) {
        const int step = std::min(spacing, 700 - elapsed);
        clock.now += step;
        elapsed += step;
        form->Timer1Timer(form->Timer1);
    }
    QVERIFY2(qAbs(form->FAlpha - 0.51) < 1e-12, qPrintable(QString::number(form->FAlpha, 'g', 17)));
    QVERIFY(showsMix(shownBytes(*form), form->FBackBuffer, form->FPrevBuffer, 0.51));
}

void tst_Presenter::pressDuringFadeShowsInTheGrowingShare()
{
    ManualClock clock(LongAfterBoot);
    const auto form = createHandTickedForm();
    solveAfterTick(*form, clock);
    clock.now += 300;
    form->Timer1Timer(form->Timer1);
    const QPoint place = placesOf(form->FCurrentNote).front();
    const QPoint centre = cellCentre(place.y(), place.x());
    const QColor solvedThere = form->FPrevBuffer.pixelColor(centre);
    clickCell(*form, place.y(), place.x());

    int blueShown = -1;
    for (int tick = 0; tick < 12; ++tick) {
        clock.now += 100;
        form->Timer1Timer(form->Timer1);
        const double weight = form->FAlpha;
        const QColor shown = form->Image1->picture().pixelColor(centre);
        QVERIFY(qAbs(shown.blue() - ((1 - weight) * 255 + weight * solvedThere.blue())) <= 0.5);
        QVERIFY(qAbs(shown.red() - weight * solvedThere.red()) <= 0.5);
        QVERIFY(shown.blue() >= blueShown);
        blueShown = shown.blue();
    }
    QCOMPARE(form->FAlpha, 0.0);
    QCOMPARE(form->Image1->picture().pixelColor(centre), QColor(0, 0, 255));
}

void tst_Presenter::pressShowsAtTheNextTickNotBefore()
{
    ManualClock clock(LongAfterBoot);
    const auto form = createHandTickedForm();
    solveAfterTick(*form, clock);
    clock.now += 300;
    form->Timer1Timer(form->Timer1);
    QImage tickFrame(form->FBackBuffer.size(), QImage::Format_RGB888);
    BlendBitmaps(form->FBackBuffer, form->FPrevBuffer, tickFrame, form->FAlpha);
    const QByteArray beforeMark = bytesOf(form->FBackBuffer);

    // The frame of the tick before the press is shown until the next tick, nothing newer.
    const QPoint wrong = placesOf((form->FCurrentNote + 1) % 12).front();
    clickCell(*form, wrong.y(), wrong.x());
    QVERIFY(bytesOf(form->FBackBuffer) != beforeMark);
    QCOMPARE(shownBytes(*form), bytesOf(tickFrame));

    form->Timer1Timer(form->Timer1);
    BlendBitmaps(form->FBackBuffer, form->FPrevBuffer, tickFrame, form->FAlpha);
    QCOMPARE(shownBytes(*form), bytesOf(tickFrame));
}

void tst_Presenter::clockWrapCountsTheSmallDifference()
{
    ManualClock clock(0xFFFF'FFF0u);
    const auto form = createHandTickedForm();
    solveAfterTick(*form, clock);
    clock.now = 0x10;
    form->Timer1Timer(form->Timer1);
    QCOMPARE(form->FPrevTime, 0x10u);
    QVERIFY2(qAbs(form->FAlpha - (1 - 32 * 0.0007)) < 1e-12, qPrintable(QString::number(form->FAlpha, 'g', 17)));
}

void tst_Presenter::fadeEndsOnTheBackBufferExactly()
{
    ManualClock clock(LongAfterBoot);
    const auto form = createHandTickedForm();
    solveAfterTick(*form, clock);
    const std::uint32_t start = clock.now;
    while (form->FAlpha > 0) {
        clock.now += 1;
        form->Timer1Timer(form->Timer1);
        QVERIFY(form->FAlpha >= 0 && form->FAlpha < 1);
    }
    // 1 / 0.0007 ms is just under 1429 ms.
    QCOMPARE(clock.now - start, 1429u);
    QCOMPARE(shownBytes(*form), bytesOf(form->FBackBuffer));
}

void tst_Presenter::ticksAllocateNothing()
{
    if (!AllocationCount::isAvailable())
        QSKIP("allocations are not counted under the sanitizers");
    ManualClock clock(LongAfterBoot);
    const auto form = createHandTickedForm();
    solveAfterTick(*form, clock);
    form->Image1->picture();
    // Through the whole fade and beyond it, each tick's frame taken as the screen takes it.
    AllocationCount allocations;
    for (int tick = 0; tick < 1600; ++tick) {
        clock.now += 1;
        form->Timer1Timer(form->Timer1);
        form->Image1->picture();
    }
    const long count = allocations.count();
    QCOMPARE(form->FAlpha, 0.0);
    QCOMPARE(count, 0L);
}

QTEST_MAIN(tst_Presenter)
#include "tst_presenter.moc"
