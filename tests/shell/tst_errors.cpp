#include "boardfixture.h"
#include "platform/errorbox.h"
#include "shell/startup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

#include <stdexcept>

// An error in a handler shows the standard error box and the program goes on;
// an error while the window is made ends the program.
class tst_Errors : public QObject
{
    Q_OBJECT

private slots:
    void failingTickShowsOneBoxAtATime();
    void failingPressShowsTheBoxAndPlayGoesOn();
    void failureWhileCreatingTheWindowExitsNonZero();
    void closingTheWindowExitsWithZero();
};

namespace {
QList<QMessageBox *> openBoxes()
{
    QList<QMessageBox *> boxes;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            boxes.append(box);
    return boxes;
}

struct SeenBox
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int boxesOpen = 0;
};

QString programName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

// The box runs its own event loop, so it is read and closed from a timer
// inside that loop, once readyToClose (polled while it is open) agrees.
void closeBoxWhenShown(SeenBox &seen, std::function<bool()> readyToClose = [] { return true; })
{
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &seen, readyToClose] {
        const auto boxes = openBoxes();
        if (boxes.isEmpty() || !readyToClose())
            return;
        seen = {boxes.front()->windowTitle(), boxes.front()->text(), boxes.front()->icon(),
                int(boxes.size())};
        for (QMessageBox *box : boxes)
            box->accept();
        poll->deleteLater();
    });
    poll->start();
}
} // namespace

void tst_Errors::failingTickShowsOneBoxAtATime()
{
    ManualClock clock(3'600'000);
    const auto form = CreateForm1();
    int failures = 0;
    Platform::setMillisecondClock([&]() -> std::uint32_t {
        ++failures;
        throw std::runtime_error("the clock is gone");
    });
    // Keep the first box open for a while: the 1 ms timer goes on behind it.
    QElapsedTimer open;
    SeenBox first;
    closeBoxWhenShown(first, [&] {
        if (!open.isValid()) {
            open.start();
            // Another handler failing meanwhile must not open a second box.
            QTimer::singleShot(0, [] {
                Platform::RunGuarded([] { throw std::runtime_error("meanwhile"); });
            });
        }
        return open.elapsed() > 100;
    });
    QTRY_COMPARE(first.text, QString("the clock is gone"));
    QCOMPARE(first.title, programName());
    QCOMPARE(first.icon, QMessageBox::Critical);
    QCOMPARE(first.boxesOpen, 1);
    QCOMPARE(failures, 1);

    // Once closed, the still failing ticks bring one box again, not a pile.
    SeenBox second;
    closeBoxWhenShown(second, [&] {
        Platform::setMillisecondClock([&] { return clock.now; });
        return true;
    });
    QTRY_COMPARE(second.text, QString("the clock is gone"));
    QCOMPARE(second.boxesOpen, 1);
    QTRY_VERIFY(openBoxes().isEmpty());
    // The loop went on: the next ticks show the board.
    QTRY_COMPARE(shownBytes(*form), bytesOf(form->FBackBuffer));
}

void tst_Errors::failingPressShowsTheBoxAndPlayGoesOn()
{
    ManualClock clock(3'600'000);
    const auto form = CreateForm1();
    Platform::setRandomSource([](int) -> int { throw std::runtime_error("no more chance"); });
    SeenBox seen;
    closeBoxWhenShown(seen);
    solveGame(*form);
    QTRY_COMPARE(seen.text, QString("no more chance"));
    QCOMPARE(seen.title, programName());
    QCOMPARE(seen.icon, QMessageBox::Critical);

    Platform::setRandomSource({});
    const QString status = form->Label2->caption();
    clickCell(*form, 0, 0);
    QVERIFY(form->Label2->caption() != status);
}

void tst_Errors::failureWhileCreatingTheWindowExitsNonZero()
{
    Platform::setRandomSource([](int) -> int { throw std::runtime_error("no chance at all"); });
    SeenBox seen;
    closeBoxWhenShown(seen);
    const int status = RunFretlark();
    Platform::setRandomSource({});
    QCOMPARE(seen.text, QString("no chance at all"));
    QVERIFY(status != 0);
    QVERIFY(openBoxes().isEmpty());
}

void tst_Errors::closingTheWindowExitsWithZero()
{
    QTimer::singleShot(0, [] {
        QTRY_VERIFY(QApplication::activeWindow() || !QApplication::topLevelWidgets().isEmpty());
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (qobject_cast<TForm1 *>(widget))
                QTimer::singleShot(200, widget, &QWidget::close);
    });
    QCOMPARE(RunFretlark(), 0);
}

QTEST_MAIN(tst_Errors)
#include "tst_errors.moc"
