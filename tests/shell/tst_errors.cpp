#include "boardfixture.h"
#include "platform/errorbox.h"
#include "shell/startup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include <cstdlib>
#include <stdexcept>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string_view>
#elif defined(__EMSCRIPTEN__)
#include <QJsonDocument>
#include <QJsonObject>

#include <emscripten.h>
#else
#include <QMessageBox>
#endif

// The program's embedded texture, taken away and given back. (The resource
// macros name their functions in the enclosing namespace, so these are static.)
static void removeTexture()
{
    Q_CLEANUP_RESOURCE(assets);
}

static void restoreTexture()
{
    Q_INIT_RESOURCE(assets);
}

// An error in a handler shows the standard error box and the program goes on;
// an error while the window is made ends the program.
class tst_Errors : public QObject
{
    Q_OBJECT

private slots:
    void failingTickShowsOneBoxAtATime();
    void failingPressShowsTheBoxAndPlayGoesOn();
    void failureWhileCreatingTheWindowExitsNonZero_data();
    void failureWhileCreatingTheWindowExitsNonZero();
    void closingTheWindowExitsWithZero();
};

namespace {
struct SeenBox
{
    QString title;
    QString text;
    bool critical = false; // shows the system's error icon
    int boxesOpen = 0;
};

#ifdef _WIN32
// The system's message boxes open on this thread, read through their controls:
// the text is 0xFFFF, the icon 20 on Windows and 0x440 under Wine.
BOOL CALLBACK collectBox(HWND window, LPARAM boxes)
{
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (IsWindowVisible(window) && std::wstring_view(className) == L"#32770")
        reinterpret_cast<QList<HWND> *>(boxes)->append(window);
    return TRUE;
}

QList<HWND> nativeBoxes()
{
    QList<HWND> boxes;
    EnumThreadWindows(GetCurrentThreadId(), collectBox, reinterpret_cast<LPARAM>(&boxes));
    return boxes;
}

QString windowText(HWND window)
{
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return QString::fromWCharArray(text);
}

bool showsErrorIcon(HWND box)
{
    const auto shown = [box](int id) {
        return reinterpret_cast<HICON>(SendDlgItemMessageW(box, id, STM_GETICON, 0, 0));
    };
    const HICON error = LoadIconW(nullptr, IDI_HAND);
    return shown(20) == error || shown(0x440) == error;
}

QList<SeenBox> openBoxes()
{
    QList<SeenBox> seen;
    const QList<HWND> boxes = nativeBoxes();
    for (HWND box : boxes)
        seen.append({windowText(box), windowText(GetDlgItem(box, 0xFFFF)), showsErrorIcon(box), int(boxes.size())});
    return seen;
}

void closeOpenBoxes()
{
    for (HWND box : nativeBoxes())
        PostMessageW(box, WM_COMMAND, IDOK, 0);
}
#elif defined(__EMSCRIPTEN__)
// The page's own box (the dialog web/index.html holds, which the suite's page
// holds too), read from the page: its heading, its message, whether it is an
// alert, as JSON; no open box as null.
EM_JS_DEPS(tst_errors_pagebox, "$stringToNewUTF8");
EM_JS(char *, readPageBox, (), {
    const box = document.getElementById('fretlark-error');
    if (!box || !box.open)
        return 0;
    return stringToNewUTF8(JSON.stringify({title: box.querySelector('h2').textContent,
                                           text: box.querySelector('p').textContent,
                                           alert: box.getAttribute('role') === 'alertdialog'}));
});
EM_JS(void, closePageBox, (), {
    const box = document.getElementById('fretlark-error');
    if (box && box.open)
        box.close();
});

QList<SeenBox> openBoxes()
{
    char *read = readPageBox();
    if (!read)
        return {};
    const QJsonObject box = QJsonDocument::fromJson(read).object();
    std::free(read);
    return {{box[u"title"].toString(), box[u"text"].toString(), box[u"alert"].toBool(), 1}};
}

void closeOpenBoxes()
{
    closePageBox();
}
#else
QList<SeenBox> openBoxes()
{
    QList<QMessageBox *> boxes;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            boxes.append(box);
    QList<SeenBox> seen;
    for (QMessageBox *box : boxes)
        seen.append({box->windowTitle(), box->text(), box->icon() == QMessageBox::Critical, int(boxes.size())});
    return seen;
}

void closeOpenBoxes()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            box->accept();
}
#endif

QString programName()
{
#ifdef __EMSCRIPTEN__
    // A page's program file has no name of its own: the box carries the one
    // the program file has on the desktop.
    return QStringLiteral("fretlark");
#else
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
#endif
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
        seen = boxes.front();
        closeOpenBoxes();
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
    QVERIFY(first.critical);
    QCOMPARE(first.boxesOpen, 1);
#ifdef __EMSCRIPTEN__
    // A page's box has no loop of its own: the ticks go on behind it, each
    // failing, and their errors are dropped while it is open.
    QVERIFY2(failures > 1, qPrintable(QString::number(failures)));
#else
    QCOMPARE(failures, 1);
#endif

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
    QVERIFY(seen.critical);

    Platform::setRandomSource({});
    const QString status = form->Label2->caption();
    clickCell(*form, 0, 0);
    QVERIFY(form->Label2->caption() != status);
}

void tst_Errors::failureWhileCreatingTheWindowExitsNonZero_data()
{
    QTest::addColumn<bool>("textureMissing");
    QTest::addColumn<QByteArray>("thrown"); // what() of the error, in UTF-8
    QTest::addColumn<QString>("message");   // the box's text, or where the texture is missing its start
    // The first note is drawn once the window is made; the texture is read while
    // it is made.
    QTest::newRow("the first note cannot be drawn") << false << QByteArray("no chance at all")
                                                    << QString("no chance at all");
    // Japanese, a character beyond 16 bits (a surrogate pair in UTF-16) and a
    // Latin-1 one: none of it may pass through the ANSI code page on its way.
    QTest::newRow("a message outside ASCII")
        << false
        << QByteArray("\xe9\x9f\xb3\xe5\x90\x8d\xe3\x81\x8c\xe9\x81\xb8\xe3\x81\xb9\xe3\x81\xaa\xe3\x81\x84"
                      "\x20\xf0\x9d\x84\x9e\x20\xc3\xa9")
        << QString::fromUtf16(u"\u97F3\u540D\u304C\u9078\u3079\u306A\u3044 \U0001D11E \u00E9");
    QTest::newRow("the texture cannot be read") << true << QByteArray()
                                                << QString("Cannot read the fretboard texture: ");
}

void tst_Errors::failureWhileCreatingTheWindowExitsNonZero()
{
    QFETCH(bool, textureMissing);
    QFETCH(QByteArray, thrown);
    QFETCH(QString, message);
    if (textureMissing)
        removeTexture();
    else
        Platform::setRandomSource([thrown](int) -> int { throw std::runtime_error(thrown.toStdString()); });
    SeenBox seen;
    closeBoxWhenShown(seen);
    const int status = RunFretlark();
    Platform::setRandomSource({});
    if (textureMissing)
        restoreTexture();
#ifdef __EMSCRIPTEN__
    // A page's box has no loop of its own: the program has ended while its box
    // stays open in the page, as long as the reader leaves it open.
    QTRY_VERIFY(!seen.text.isEmpty());
#endif
    if (textureMissing)
        QVERIFY2(seen.text.startsWith(message), qPrintable(seen.text));
    else
        QCOMPARE(seen.text, message);
    QVERIFY(status != 0);
    QVERIFY(openBoxes().isEmpty());
}

void tst_Errors::closingTheWindowExitsWithZero()
{
#ifdef __EMSCRIPTEN__
    QSKIP("In a page the program's loop is the browser's: QApplication::exec() hands it the thread for good "
          "and never returns, and the page's window has no frame to close it by.");
#endif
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
