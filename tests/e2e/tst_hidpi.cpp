/*
 * Compares two pictures of one board pixel for pixel: the back buffer of a form made in this
 * process, and the same area grabbed from the program's window on a virtual X server. boardFaults
 * measures the open-string column, strings, frets and dots at scaled places and gathers messages
 * instead of stopping at the first, so one run can name several faults. The drawn board has to
 * pass it before it serves as the reference. initTestCase must have started the server, whose
 * display both the grabbing connection and the program use.
 */
#include "boardfixture.h"
#include "childprocess.h"
#include "patience.h"
#include "xdisplay.h"
#include "xserver.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStringList>
#include <QTest>
#include <QtMath>

#include <chrono>

// The real program at QT_SCALE_FACTOR 2 in a real X window: the board on the
// screen is the one drawn at two device pixels per board pixel, and it passes
// the board's checks at their doubled places. This process runs at the same
// scale, offscreen, to draw the board the screen must show.


namespace {
const QString ProgramPath = QStringLiteral(FRETLARK_PROGRAM);
// In board pixels relative to the window; multiplied by the scale before use, so at 2 the board is
// 1280 by 320 device pixels at (48, 48).
constexpr QRect BoardGeometry(24, 24, 640, 160);
constexpr int DrawnColumns = 16;
const QColor White(255, 255, 255);
const QColor Olive(128, 128, 0);
const QColor Gray(128, 128, 128);

// White also has full blue, so red and green must be low as well.
bool isBlue(QRgb pixel)
{
    return qBlue(pixel) >= 200 && qRed(pixel) <= 60 && qGreen(pixel) <= 60;
}

/* What is wrong with a fresh board drawn at scale, in device pixels; empty when it is as designed. */
QStringList boardFaults(const QImage &board, int scale)
{
    // Places are read without bounds checks, so the image must be the whole board at this scale.
    QStringList faults;
    const auto at = [&](int x, int y) { return board.pixelColor(x, y); };
    // The device pixels a board-pixel span [from, to) covers whole.
    const auto span = [scale](int from, int to) { return std::pair{from * scale, to * scale}; };
    // String rows are left out of the white and olive checks, because the strings run across the
    // open-string column and over the frets. At scale 2 string 0 covers rows 38 to 41.
    const auto onString = [&](int y) {
        for (int string = 0; string < StringCount; ++string) {
            const auto [top, bottom] = span(string * 40 + 19, string * 40 + 21);
            if (y >= top && y < bottom)
                return true;
        }
        return false;
    };

    int notWhite = 0;
    for (int y = 0; y < board.height(); ++y)
        for (int x = 0; x < span(0, 38).second; ++x)
            notWhite += !onString(y) && at(x, y) != White;
    if (notWhite)
        faults << QStringLiteral("%1 device pixels of the open-string column are not white").arg(notWhite);

    for (int string = 0; string < StringCount; ++string) {
        const auto [top, bottom] = span(string * 40 + 19, string * 40 + 21);
        int notGray = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < board.width(); ++x)
                notGray += at(x, y) != Gray;
        if (notGray)
            faults << QStringLiteral("string %1 has %2 device pixels not gray").arg(string).arg(notGray);
        // The rows just outside catch a string drawn too thick or shifted. Some gray is allowed
        // there: in a row of 1280 pixels, 63 pass and 64 are a fault.
        for (int beside : {top - 1, bottom}) {
            int gray = 0;
            for (int x = 0; x < board.width(); ++x)
                gray += at(x, beside) == Gray;
            if (gray >= board.width() / 20)
                faults << QStringLiteral("device row %1 beside string %2 is gray").arg(beside).arg(string);
        }
    }

    for (int fret = 1; fret <= DrawnColumns; ++fret) {
        const auto [left, right] = span(fret * 40 - 2, fret * 40 + 2);
        int notOlive = 0;
        // The last fret runs over the board's edge: at scale 2, fret 16 spans 1276 to 1284 and is
        // cut at 1280. Its right neighbour column does not exist and is skipped below.
        for (int x = left; x < std::min(right, board.width()); ++x)
            for (int y = 0; y < board.height(); ++y)
                notOlive += !onString(y) && at(x, y) != Olive;
        if (notOlive)
            faults << QStringLiteral("fret %1 has %2 device pixels not olive").arg(fret).arg(notOlive);
        for (int beside : {left - 1, right}) {
            if (beside >= board.width())
                continue;
            int olive = 0;
            for (int y = 0; y < board.height(); ++y)
                olive += at(beside, y) == Olive;
            if (olive >= board.height() / 4)
                faults << QStringLiteral("device column %1 beside fret %2 is olive").arg(beside).arg(fret);
        }
    }

    // Dot centres in board pixels. They lie midway between strings, so no string crosses the
    // pixels checked here.
    const QList<QPoint> dots = {{140, 80}, {220, 80}, {300, 80}, {380, 80}, {620, 80}, {500, 40}, {500, 120}};
    for (const QPoint &dot : dots) {
        const QPoint centre = dot * scale;
        // At scale 2 the dot at (140, 80) has its centre at (280, 160), and the square from 274 to
        // 285 by 154 to 165 must be white.
        int notWhiteCentre = 0;
        for (int y = centre.y() - 3 * scale; y < centre.y() + 3 * scale; ++y)
            for (int x = centre.x() - 3 * scale; x < centre.x() + 3 * scale; ++x)
                notWhiteCentre += at(x, y) != White;
        // The outline lies 7 to 8 board pixels from the centre, which sits on a pixel
        // corner: each device pixel of those board pixels is dark.
        const QList<QPoint> rim = {{-8, -1}, {-8, 0}, {7, -1}, {7, 0}, {-1, -8}, {0, -8}, {-1, 7}, {0, 7}};
        int lightRim = 0;
        for (const QPoint &offset : rim)
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx)
                    lightRim += qGray(board.pixel(centre + offset * scale + QPoint(dx, dy))) > 110;
        if (notWhiteCentre || lightRim)
            faults << QStringLiteral("dot at (%1, %2): %3 centre pixels not white, %4 light rim pixels")
                              .arg(dot.x()).arg(dot.y()).arg(notWhiteCentre).arg(lightRim);
    }
    for (int y = 0; y < board.height(); ++y)
        for (int x = 0; x < board.width(); ++x)
            if (isBlue(board.pixel(x, y))) {
                // One blue pixel is enough; going on could add a message for each pixel of a mark.
                faults << QStringLiteral("a fresh board shows blue at (%1, %2)").arg(x).arg(y);
                return faults;
            }
    return faults;
}
} // namespace

class tst_HiDpi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void boardOnScreenIsDrawnAtDevicePixels();

private:
    // Started once in initTestCase and kept as long as the test object.
    XServer m_server;
};

void tst_HiDpi::initTestCase()
{
    QVERIFY2(QFileInfo(ProgramPath).isExecutable(), qPrintable(ProgramPath + " is not built"));
    // The reference is drawn in this process, so at another ratio it would have the wrong size.
    QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
    // Room for the whole window at twice its size.
    QVERIFY2(m_server.start({2560, 1600}), qPrintable("Xvfb did not start: " + m_server.log()));
}

void tst_HiDpi::boardOnScreenIsDrawnAtDevicePixels()
{
    constexpr int Scale = 2;
    ManualClock clock;
    const auto form = CreateForm1();
    // QImage's == is false for images of different formats, so the format matters to the
    // comparison with the grab.
    const QImage drawn = form->FBackBuffer.convertToFormat(QImage::Format_RGB32);
    // Must come before boardFaults, which relies on this size.
    QCOMPARE(drawn.size(), BoardGeometry.size() * Scale);
    const QStringList drawnFaults = boardFaults(drawn, Scale);
    QVERIFY2(drawnFaults.isEmpty(), qPrintable(drawnFaults.join('\n')));

    XDisplay x(m_server.display());
    QVERIFY(x.isOpen());
    QProcess program;
    startOnDisplay(program, ProgramPath, m_server.display(), Scale);
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    const QRect board(BoardGeometry.topLeft() * Scale, BoardGeometry.size() * Scale);
    QImage shown;
    const QDeadlineTimer deadline(WindowPatience);
    // The window may be missing, too small or not yet painted at first, so each round finds and
    // grabs it anew. The contains test comes before the copy because QImage::copy fills what lies
    // outside the image with blank pixels. When time runs out, shown keeps the last attempt, or
    // stays null if no window was found.
    while (!deadline.hasExpired()) {
        if (const XDisplay::WindowId window = x.findWindow(QStringLiteral("Fretlark"))) {
            shown = x.grab(window);
            if (shown.rect().contains(board) && (shown = shown.copy(board)) == drawn)
                break;
        }
        QTest::qWait(50);
    }
    // A failing QVERIFY2 returns from the method, so the program is stopped first.
    stopProcess(program);
    QVERIFY2(shown == drawn, "the screen never showed the board as drawn at two device pixels per board pixel");
    const QStringList faults = boardFaults(shown, Scale);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
}

// Creates the application object before the tests run; initTestCase needs it to ask for the
// primary screen.
QTEST_MAIN(tst_HiDpi)
#include "tst_hidpi.moc"
