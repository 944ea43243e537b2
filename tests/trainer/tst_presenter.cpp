#include "allocationcount.h"
#include "boardfixture.h"
#include "golden/golden_frames.h"

#include <bit>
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
    void pressReachesTheScreenWithTheNextTick_data();
    void pressReachesTheScreenWithTheNextTick();
    void fadeGetsOneNewFrameEveryRefresh();
    void clockWrapCountsTheSmallDifference();
    void weightsFollowTheGoldenSchedules_data();
    void weightsFollowTheGoldenSchedules();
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

// The screen, played by the test: once shown, the board's paints are recorded
// with the test clock's time, and when the pacing waits for the next refresh,
// the refresh comes when the test clock reaches it.
struct Screen : QObject
{
    struct Frame
    {
        std::uint32_t at;
        QByteArray bytes;
    };

    Screen(TForm1 &shownForm, ManualClock &testClock) : form(shownForm), clock(testClock)
    {
        form.Image1->WaitForRefresh = [this](int milliseconds) {
            overlappingWaits += waiting ? 1 : 0;
            waiting = true;
            refreshAt = clock.now + std::uint32_t(milliseconds);
        };
        form.Image1->installEventFilter(this);
    }

    [[nodiscard]] bool show()
    {
        form.show();
        return QTest::qWaitForWindowExposed(&form);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        // What the paint about to run shows: the picture, its pending frame rendered.
        if (event->type() == QEvent::Paint && !form.Image1->picture().isNull())
            frames.push_back({clock.now, shownBytes(form)});
        return false;
    }

    /* Lets the paints asked for so far happen, and no timer fire: only the update
       requests are sent, since Windows delivers a zero-interval timer as a posted event. */
    void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest); }

    /* The refresh the pacing waits for, once the clock has reached it, and its paint. */
    void refreshIfDue()
    {
        if (waiting && std::int32_t(clock.now - refreshAt) >= 0) {
            waiting = false;
            form.Image1->frameDue();
        }
        settle();
    }

#ifdef __EMSCRIPTEN__
    /* One millisecond: at a refresh of the 60 Hz screen, a tick if the timer is
       going. In a page the ticks come with the refreshes (the browser's animation
       frames), and each new picture is painted in its tick's frame; the paints
       asked for between them come with the frame too. A screen refreshes on its
       own time: after a jump of the clock, at the next refresh. */
    void advance()
    {
        ++clock.now;
        const auto refreshesBy = [this](std::uint32_t at) {
            return std::uint64_t(std::uint32_t(at - refreshOrigin)) * 60 / 1000;
        };
        if (refreshesBy(clock.now) == refreshesBy(clock.now - 1))
            return;
        if (form.Timer1->isTicking())
            form.Timer1->tick();
        settle();
    }
#else
    /* One millisecond: a tick if the timer is going, the refresh if it is due. */
    void advance()
    {
        ++clock.now;
        if (form.Timer1->isTicking())
            form.Timer1->tick();
        refreshIfDue();
    }
#endif

    void run(int milliseconds)
    {
        for (int ms = 0; ms < milliseconds; ++ms)
            advance();
    }

    TForm1 &form;
    ManualClock &clock;
    std::vector<Frame> frames;
    // The pacing must not wait for a refresh while it already waits for one.
    int overlappingWaits = 0;
    bool waiting = false;
    std::uint32_t refreshAt = 0;
#ifdef __EMSCRIPTEN__
    const std::uint32_t refreshOrigin = clock.now;
#endif
};

/* What the board shows after a tick: the back buffer, or its blend with the solved board. */
QByteArray tickFrame(const TForm1 &form)
{
    if (form.FAlpha == 0)
        return bytesOf(form.FBackBuffer);
    QImage blend(form.FBackBuffer.size(), QImage::Format_RGB888);
    BlendBitmaps(form.FBackBuffer, form.FPrevBuffer, blend, form.FAlpha);
    return bytesOf(blend);
}

/* A solved game whose fade starts from the tick at the clock's current time;
   whether it did. */
[[nodiscard]] bool solveAfterTick(TForm1 &form, const ManualClock &clock)
{
    form.Timer1Timer(form.Timer1);
    const bool restedBefore = form.FAlpha == 0.0;
    solveGame(form);
    return restedBefore && form.FAlpha == 1.0 && form.FPrevTime == clock.now;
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
    QVERIFY(solveAfterTick(*form, clock));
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
    QVERIFY(solveAfterTick(*form, clock));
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
    QVERIFY(solveAfterTick(*form, clock));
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
    QVERIFY(solveAfterTick(*form, clock));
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
    QVERIFY(solveAfterTick(*form, clock));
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

enum class Press { AfterIdle, DuringFade, Solving };

void tst_Presenter::pressReachesTheScreenWithTheNextTick_data()
{
    QTest::addColumn<Press>("press");
    QTest::newRow("press after an idle stretch") << Press::AfterIdle;
    QTest::newRow("press during a fade") << Press::DuringFade;
    QTest::newRow("solving press after an idle stretch") << Press::Solving;
}

void tst_Presenter::pressReachesTheScreenWithTheNextTick()
{
    QFETCH(Press, press);
    constexpr std::uint32_t IdleMs = 5000;
    constexpr std::uint32_t RefreshMs = 17; // a 60 Hz refresh, rounded up
    ManualClock clock(LongAfterBoot);
    const auto form = CreateForm1();
    Screen screen(*form, clock);
    QVERIFY(screen.show());
    screen.advance();
    QVERIFY(!form->Timer1->isTicking());
    QCOMPARE(screen.frames.back().bytes, bytesOf(form->FBackBuffer));

    const auto places = placesOf(form->FCurrentNote);
    const QPoint wrong = placesOf((form->FCurrentNote + 1) % 12).front();
    QPoint pressed = wrong;
    if (press == Press::Solving) {
        for (int i = 0; i < 3; ++i) {
            clickCell(*form, places[i].y(), places[i].x());
            screen.run(30);
        }
        pressed = places[3];
    } else if (press == Press::DuringFade) {
        clock.now += IdleMs;
        solveGame(*form);
        screen.run(300);
        QVERIFY(form->FAlpha > 0);
    }
    clock.now += press == Press::DuringFade ? 0 : IdleMs;
    const std::size_t framesBefore = screen.frames.size();
    clickCell(*form, pressed.y(), pressed.x());
    screen.settle();
    if (press == Press::Solving)
        QCOMPARE(form->FAlpha, 1.0);

    // The next tick, then the first paint after it: at once after an idle stretch,
    // at the next refresh during a fade.
    ++clock.now;
    form->Timer1->tick();
    const std::uint32_t tickAt = clock.now;
    const QByteArray shown = tickFrame(*form);
    screen.refreshIfDue();
    while (screen.frames.size() == framesBefore || screen.frames.back().at < tickAt) {
        QVERIFY2(clock.now - tickAt < RefreshMs, "no paint within a refresh of the tick");
        ++clock.now;
        screen.refreshIfDue();
    }
    QCOMPARE(screen.frames.back().bytes, shown);
    if (press != Press::DuringFade)
        QCOMPARE(screen.frames.back().at, tickAt);
    for (std::size_t i = framesBefore; i + 1 < screen.frames.size(); ++i)
        QVERIFY(screen.frames[i].at < tickAt);
    QCOMPARE(screen.overlappingWaits, 0);
}

void tst_Presenter::fadeGetsOneNewFrameEveryRefresh()
{
    ManualClock clock(LongAfterBoot);
    const auto form = CreateForm1();
    Screen screen(*form, clock);
    QVERIFY(screen.show());
    screen.advance();
    clock.now += 1000;
    solveGame(*form);
    const std::size_t first = screen.frames.size();
    screen.run(1500);
    QCOMPARE(form->FAlpha, 0.0);
    QCOMPARE(screen.frames.back().bytes, bytesOf(form->FBackBuffer));

    // The 1429 ms fade at 60 Hz: a new frame at each refresh, the same frame never twice.
    const std::size_t count = screen.frames.size() - first;
    QVERIFY2(count >= 85 && count <= 87, qPrintable(QString::number(count)));
    for (std::size_t i = first + 1; i < screen.frames.size(); ++i) {
        const std::uint32_t apart = screen.frames[i].at - screen.frames[i - 1].at;
        QVERIFY2(apart == 16 || apart == 17, qPrintable(QString::number(apart)));
        QVERIFY(screen.frames[i].bytes != screen.frames[i - 1].bytes);
    }
    QCOMPARE(screen.overlappingWaits, 0);
}

void tst_Presenter::clockWrapCountsTheSmallDifference()
{
    ManualClock clock(0xFFFF'FFF0u);
    const auto form = createHandTickedForm();
    QVERIFY(solveAfterTick(*form, clock));
    clock.now = 0x10;
    form->Timer1Timer(form->Timer1);
    QCOMPARE(form->FPrevTime, 0x10u);
    QVERIFY2(qAbs(form->FAlpha - (1 - 32 * 0.0007)) < 1e-12, qPrintable(QString::number(form->FAlpha, 'g', 17)));
}

void tst_Presenter::weightsFollowTheGoldenSchedules_data()
{
    QTest::addColumn<int>("schedule");
    for (int i = 0; i < int(std::size(Golden::Schedules)); ++i)
        QTest::newRow(Golden::Schedules[i].name) << i;
}

// The weights the table made from exact rationals gives for each tick, stalls
// and a wrap of the clock among them, through the real timer handler.
void tst_Presenter::weightsFollowTheGoldenSchedules()
{
    QFETCH(int, schedule);
    const Golden::Schedule &golden = Golden::Schedules[schedule];
    ManualClock clock(golden.start);
    const auto form = createHandTickedForm();
    QVERIFY(solveAfterTick(*form, clock));
    for (int tick = 0; tick < golden.tickCount; ++tick) {
        clock.now = golden.ticks[tick].clock;
        form->Timer1Timer(form->Timer1);
        QVERIFY2(std::bit_cast<std::uint64_t>(form->FAlpha) == golden.ticks[tick].weightBits,
                 qPrintable(QStringLiteral("tick %1 at %2: weight %3, the table has %4")
                                    .arg(tick)
                                    .arg(clock.now)
                                    .arg(form->FAlpha, 0, 'g', 17)
                                    .arg(std::bit_cast<double>(golden.ticks[tick].weightBits), 0, 'g', 17)));
    }
    QCOMPARE(form->FAlpha, 0.0);
    QCOMPARE(shownBytes(*form), bytesOf(form->FBackBuffer));
}

void tst_Presenter::fadeEndsOnTheBackBufferExactly()
{
    ManualClock clock(LongAfterBoot);
    const auto form = createHandTickedForm();
    QVERIFY(solveAfterTick(*form, clock));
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
        QSKIP("allocations are counted with glibc only, not under the sanitizers");
    ManualClock clock(LongAfterBoot);
    const auto form = createHandTickedForm();
    QVERIFY(solveAfterTick(*form, clock));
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
