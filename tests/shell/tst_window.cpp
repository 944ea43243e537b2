/*
 * Checks a form from CreateForm1() through its public members, each test building a fresh one so
 * that no widget state carries over. The layout and first-text tests read it before show(); the
 * resize and icon tests show it and wait on the event loop. The application icon is the one state
 * shared between tests, as it belongs to QGuiApplication and outlives each form.
 */
#include "platform/controls.h"
#include "shell/form1layout.h"
#include "trainer/Unit1.h"

#include <QGuiApplication>
#include <QIcon>
#include <QTest>

#include <algorithm>

// The window as the player meets it: its layout and first texts.
class tst_Window : public QObject
{
    Q_OBJECT

private slots:
    void windowIsLaidOutAsDesigned();
    void labelsHoldFirstTextsBeforeTheWindowIsShown();
    void resizingLeavesBoardAndLabelsInPlace();
    void iconFollowsTheFirstFrame_data();
    void iconFollowsTheFirstFrame();
};

void tst_Window::windowIsLaidOutAsDesigned()
{
    const auto form = CreateForm1();
    QCOMPARE(form->windowTitle(), QString("Fretlark"));
    QCOMPARE(form->size(), QSize(697, 252));
    QCOMPARE(form->palette().color(QPalette::Window), form->palette().color(QPalette::Button));
    QCOMPARE(form->font().pixelSize(), 11);
    QCOMPARE(form->Image1->geometry(), QRect(24, 24, 640, 160));
    QCOMPARE(form->Label1->pos(), QPoint(80, 198));
    QCOMPARE(form->Label1->font().pixelSize(), 30);
    QCOMPARE(form->Label2->pos(), QPoint(384, 208));
    QCOMPARE(form->Label2->font().pixelSize(), 20);
    // isHidden() rather than !isVisible(): the form is not shown yet, so isVisible() would be
    // false for every child, hidden on purpose or not.
    QVERIFY(form->Image2->isHidden());
    QCOMPARE(form->Image2->picture().size(), QSize(600, 160));
    QCOMPARE(form->Timer1->interval(), 1);
    QVERIFY(form->Timer1->isEnabled());
    // A plain sizeable window: no layout, no size limits.
    QVERIFY(form->isWindow());
    QVERIFY(!form->layout());
    QCOMPARE(form->minimumSize(), QSize(0, 0));
    QCOMPARE(form->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

void tst_Window::labelsHoldFirstTextsBeforeTheWindowIsShown()
{
    const auto form = CreateForm1();
    QVERIFY(!form->isVisible());
    // Looked up through the form's own current note, so the check holds whichever note it starts
    // with.
    QCOMPARE(form->Label1->caption(), QString::fromLatin1(NoteNames[form->FCurrentNote]));
    QCOMPARE(form->Label2->caption(), QString::fromUtf8("残り: 4, 間違い: 0"));
    QVERIFY(form->Image1->picture().isNull());
}

void tst_Window::iconFollowsTheFirstFrame_data()
{
    QTest::addColumn<bool>("painted");
    QTest::newRow("painted") << true;
    QTest::newRow("shown, never painted") << false;
}

namespace {
/* Sees the window's paints first: notes whether one came before the icon, and,
   for a window that is never painted, keeps them from the window. */
struct PaintWatch : QObject
{
    bool swallow = false;
    bool paintedWithoutIcon = false;

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        if (QGuiApplication::windowIcon().isNull())
            paintedWithoutIcon = true;
        // True ends the event here, so the window's own paint handling never runs; the flag above
        // is set first, so even a swallowed paint counts.
        return swallow;
    }
};
} // namespace

void tst_Window::iconFollowsTheFirstFrame()
{
    QFETCH(bool, painted);
    // An icon left by the previous row would end the wait below at once.
    QGuiApplication::setWindowIcon(QIcon());
    const auto form = CreateForm1();
    PaintWatch watch;
    watch.swallow = !painted;
    // Installed before show(), or the first paint could pass unseen.
    form->installEventFilter(&watch);
    form->show();
    QTRY_VERIFY(!QGuiApplication::windowIcon().isNull());
    // Drawn first, the board does not wait for the icon.
    QCOMPARE(watch.paintedWithoutIcon, true);
    QList<QSize> sizes = QGuiApplication::windowIcon().availableSizes();
    // Widths alone give a fixed order, since the expected sizes all differ in width.
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    QCOMPARE(sizes, (QList<QSize>{{16, 16}, {32, 32}, {48, 48}, {64, 64}, {128, 128}}));
}

void tst_Window::resizingLeavesBoardAndLabelsInPlace()
{
    const auto form = CreateForm1();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    const QRect label2 = form->Label2->geometry();
    // Too small for both: the board reaches x = 24 + 640 = 664 and Label2 starts at y = 208, so
    // anything that refitted children to the window would move them.
    form->resize(300, 120);
    QTRY_COMPARE(form->size(), QSize(300, 120));
    QCOMPARE(form->Image1->geometry(), QRect(24, 24, 640, 160));
    QCOMPARE(form->Label2->geometry(), label2);
}

QTEST_MAIN(tst_Window)
#include "tst_window.moc"
