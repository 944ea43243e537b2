#include "boardfixture.h"
#include "platform/mmsystem_web.h"

#include <emscripten.h>

// The millisecond clock in a browser: the page's monotonic time in whole
// milliseconds, from an origin half the clock's range away from 0, wrapping
// modulo 2^32; and with it the first board of a page shown at once.
class tst_WebClock : public QObject
{
    Q_OBJECT

private slots:
    void readingFollowsThePageTime_data();
    void readingFollowsThePageTime();
    void systemClockRunsForwardFromItsOrigin();
    void firstBoardShowsAtOnceAtAnyMomentOfTheFirstFade_data();
    void firstBoardShowsAtOnceAtAnyMomentOfTheFirstFade();
};

void tst_WebClock::readingFollowsThePageTime_data()
{
    QTest::addColumn<double>("pageMs");
    QTest::addColumn<quint32>("reading");
    // 2^31 + floor(pageMs), modulo 2^32, worked out apart from the code.
    QTest::newRow("page start") << 0.0 << 2147483648u;
    QTest::newRow("fractions are not rounded up") << 0.999 << 2147483648u;
    QTest::newRow("first whole millisecond") << 1.0 << 2147483649u;
    QTest::newRow("one fade in") << 1429.5 << 2147485077u;
    QTest::newRow("last before the wrap") << 2147483647.75 << 4294967295u;
    QTest::newRow("the wrap, after 24.8 days open") << 2147483648.0 << 0u;
    QTest::newRow("just past the wrap") << 2147483649.0 << 1u;
    QTest::newRow("one whole cycle on") << 4294967301.0 << 2147483653u;
    QTest::newRow("a page open for a year") << 31536000000.0 << 3618712576u;
}

void tst_WebClock::readingFollowsThePageTime()
{
    QFETCH(double, pageMs);
    QFETCH(quint32, reading);
    QCOMPARE(Platform::Web::clockReading(pageMs), reading);
}

void tst_WebClock::systemClockRunsForwardFromItsOrigin()
{
    const std::uint32_t first = Platform::timeGetTime();
    const double pageNow = emscripten_get_now();
    // The reading is the page's time moved by the origin, give or take the
    // millisecond between the two reads.
    QVERIFY(std::uint32_t(first - Platform::Web::ClockOrigin) <= std::uint32_t(pageNow) + 1);
    std::uint32_t last = first;
    while (std::uint32_t(last - first) < 3) {
        const std::uint32_t now = Platform::timeGetTime();
        QVERIFY2(std::uint32_t(now - last) < 1000, "the clock went back or jumped");
        last = now;
    }
}

void tst_WebClock::firstBoardShowsAtOnceAtAnyMomentOfTheFirstFade_data()
{
    QTest::addColumn<double>("pageMs");
    // Page times at which a clock counting from the page's start would still be
    // inside a fade counted from 0 (it lasts about 1.43 s).
    QTest::newRow("the page's first millisecond") << 0.0;
    QTest::newRow("a fast start") << 120.0;
    QTest::newRow("mid-fade") << 700.0;
    QTest::newRow("just before such a fade ends") << 1420.0;
}

void tst_WebClock::firstBoardShowsAtOnceAtAnyMomentOfTheFirstFade()
{
    QFETCH(double, pageMs);
    ManualClock clock(Platform::Web::clockReading(pageMs));
    const auto form = createHandTickedForm();
    form->Timer1->tick();
    QCOMPARE(form->FAlpha, 0.0);
    QCOMPARE(form->Image1->picture(), form->FBackBuffer);
}

QTEST_MAIN(tst_WebClock)
#include "tst_webclock.moc"
