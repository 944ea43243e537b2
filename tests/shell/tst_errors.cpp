#include "boardfixture.h"
#include "shell/startup.h"

#include <QApplication>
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
};

/* Reads and closes the error box once it is open, from inside its own event loop. */
void closeBoxWhenShown(SeenBox &seen, std::function<void()> whileOpen = {})
{
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &seen, whileOpen] {
        const auto boxes = openBoxes();
        if (boxes.isEmpty())
            return;
        if (whileOpen)
            whileOpen();
        seen = {boxes.front()->windowTitle(), boxes.front()->text(), boxes.front()->icon()};
        boxes.front()->accept();
        poll->deleteLater();
    });
    poll->start();
}

const QString ProgramName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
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
    QTRY_COMPARE(openBoxes().size(), 1);
    const QMessageBox *box = openBoxes().front();
    QCOMPARE(box->windowTitle(), ProgramName);
    QCOMPARE(box->text(), QString("the clock is gone"));
    QCOMPARE(box->icon(), QMessageBox::Critical);
    // Ticks go on failing behind the box without opening more boxes.
    const int failuresWithBoxOpen = failures;
    QTRY_VERIFY(failures > failuresWithBoxOpen + 10);
    QCOMPARE(openBoxes().size(), 1);

    Platform::setMillisecondClock([&] { return clock.now; });
    openBoxes().front()->accept();
    QTRY_VERIFY(openBoxes().isEmpty());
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
    QCOMPARE(seen.title, ProgramName);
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
