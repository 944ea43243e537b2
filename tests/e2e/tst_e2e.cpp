#include "childprocess.h"
#include "patience.h"
#include "windowmodel.h"
#include "xdisplay.h"
#include "xserver.h"

#include <QByteArray>
#include <QColor>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <set>
#include <utility>
#include <vector>

// The real program in a real X server, seen only through screenshots and
// driven only by synthetic pointer input, as a player would meet it.

using namespace std::chrono_literals;
using namespace WindowModel;

namespace {

// The program built beside this test, or one started in its place the same way
// (scripts/test-windows names the Windows build run under Wine).
const QString ProgramPath = qEnvironmentVariable("FRETLARK_E2E_PROGRAM", QStringLiteral(FRETLARK_PROGRAM));
const QString WindowTitle = QStringLiteral("Fretlark");

// Text recognition by rendering: each candidate is drawn in the label's font in
// this process and compared with the screenshot as "ink", how much darker than
// the background each pixel is, aligned on the ink's bounding box.
struct Ink
{
    int width = 0;
    int height = 0;
    std::vector<float> values;
    QRect box;

    float at(int x, int y) const
    {
        return x < 0 || y < 0 || x >= width || y >= height ? 0.0f : values[size_t(y) * width + x];
    }
};

Ink inkOf(const QImage &image, const QRect &area, QColor background)
{
    Ink ink;
    ink.width = area.width();
    ink.height = area.height();
    ink.values.resize(size_t(ink.width) * ink.height);
    const float paper = std::max(1, qGray(background.rgb()));
    int left = ink.width, top = ink.height, right = -1, bottom = -1;
    for (int y = 0; y < ink.height; ++y) {
        for (int x = 0; x < ink.width; ++x) {
            float value = (paper - qGray(image.pixel(area.x() + x, area.y() + y))) / paper;
            value = value < 0.05f ? 0.0f : std::min(value, 1.0f);
            ink.values[size_t(y) * ink.width + x] = value;
            if (value > 0.25f) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    }
    if (right >= 0)
        ink.box = QRect(QPoint(left, top), QPoint(right, bottom));
    return ink;
}

/* The labels' font as a player's system shows it: the face the system picks for
   Tahoma, then for the Japanese the face the program carries, read here from the
   source tree's own file. */
QFont labelFont(int pixelSize)
{
    static const QString japanese = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(FRETLARK_JAPANESE_FONT));
        return QFontDatabase::applicationFontFamilies(id).value(0);
    }();
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixelSize);
    font.setFamilies({QFontInfo(font).family(), japanese});
    return font;
}

const Ink &renderedInk(const QString &text, int pixelSize, QColor background)
{
    static QHash<QString, Ink> cache;
    const QString key = QStringLiteral("%1/%2/%3").arg(pixelSize).arg(background.name(), text);
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    const QFontMetrics metrics(labelFont(pixelSize));
    QImage image(metrics.horizontalAdvance(text) + 20, metrics.height() + 20, QImage::Format_RGB32);
    image.fill(background);
    {
        QPainter painter(&image);
        painter.setFont(labelFont(pixelSize));
        painter.setPen(Qt::black);
        painter.drawText(10, 10 + metrics.ascent(), text);
    }
    return *cache.insert(key, inkOf(image, image.rect(), background));
}

/* 0 for the same ink, 1 for ink in disjoint places; the best of small shifts. */
double inkDistance(const Ink &seen, const Ink &candidate)
{
    double best = 1.0;
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            const QPoint shift = seen.box.topLeft() - candidate.box.topLeft() + QPoint(dx, dy);
            const QRect area = seen.box.united(candidate.box.translated(shift)).adjusted(-2, -2, 2, 2);
            double difference = 0, total = 0;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    const float s = seen.at(x, y), c = candidate.at(x - shift.x(), y - shift.y());
                    difference += std::abs(s - c);
                    total += s + c;
                }
            }
            best = std::min(best, difference / total);
        }
    }
    return best;
}

// The Windows build under Wine draws its text through Wine's GDI, not through this
// process's FreeType: the same faces, hinted and weighted a little differently,
// so even the right text scores up to about 0.1 there. scripts/test-windows
// says so with FRETLARK_E2E_OTHER_RASTERIZER; the margin below stays.
const double RightTextBound = qEnvironmentVariableIsSet("FRETLARK_E2E_OTHER_RASTERIZER") ? 0.15 : 0.1;

struct Reading
{
    QString text; // empty when the area holds no ink
    double distance = 1.0;
    QString runnerUp;
    double runnerUpDistance = 1.0;

    // This process renders through the same fonts and fontconfig as the program, so
    // the right text matches to 0.000; one wrong digit of the status line scores
    // 0.023, the nearest wrong note name 0.137. A slightly different face for some
    // glyphs would raise every candidate alike, so the margin is absolute.
    bool isConfident() const { return distance < RightTextBound && runnerUpDistance - distance > 0.01; }

    QString toString() const
    {
        return QStringLiteral("\"%1\" (%2), runner-up \"%3\" (%4)")
                .arg(text)
                .arg(distance, 0, 'f', 3)
                .arg(runnerUp)
                .arg(runnerUpDistance, 0, 'f', 3);
    }
};

Reading readText(const QImage &client, const QRect &area, int pixelSize, const QStringList &candidates)
{
    const QColor background = client.pixelColor(2, 2);
    const Ink seen = inkOf(client, area, background);
    Reading reading;
    if (seen.box.isEmpty())
        return reading;
    for (const QString &candidate : candidates) {
        const double distance = inkDistance(seen, renderedInk(candidate, pixelSize, background));
        if (distance < reading.distance) {
            reading.runnerUp = reading.text, reading.runnerUpDistance = reading.distance;
            reading.text = candidate, reading.distance = distance;
        } else if (distance < reading.runnerUpDistance) {
            reading.runnerUp = candidate, reading.runnerUpDistance = distance;
        }
    }
    return reading;
}

Reading readNoteLabel(const QImage &client)
{
    return readText(client, NoteLabelArea, NoteFontPixels, NoteNames + QStringList{"Label1"});
}

Reading readStatusLabel(const QImage &client)
{
    // Every status within reach of these tests, so a wrong digit has a candidate to win.
    static const QStringList candidates = [] {
        QStringList texts{QStringLiteral("Label2")};
        for (int remaining = 0; remaining <= StringCount; ++remaining)
            for (int mistakes = 0; mistakes <= 9; ++mistakes)
                texts << statusText(remaining, mistakes);
        return texts;
    }();
    return readText(client, StatusLabelArea, StatusFontPixels, candidates);
}

// The program answers within milliseconds; the timeouts leave room for a loaded
// machine. Unlike QTRY_*, a miss costs one timeout, not three.
constexpr std::chrono::milliseconds Patience = std::chrono::seconds(5) * FRETLARK_TEST_TIME_FACTOR;

template <typename Done>
bool waitUntil(Done done, std::chrono::milliseconds timeout = Patience)
{
    const QDeadlineTimer deadline(timeout);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

/* What read() gives once it equals expected, or its last value when time runs out. */
template <typename Read, typename T>
T eventually(Read read, const T &expected)
{
    T value = read();
    waitUntil([&] { return (value = read()) == expected; });
    return value;
}

// build/fretlark started as a user would, on the test's display.
class ProgramUnderTest
{
public:
    explicit ProgramUnderTest(const QByteArray &display) { startOnDisplay(m_process, ProgramPath, display); }
    ~ProgramUnderTest() { stopProcess(m_process); }

    QProcess &process() { return m_process; }
    QString output() { return QString::fromLocal8Bit(m_process.readAll()); }

private:
    QProcess m_process;
};

} // namespace

class tst_EndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void firstFrameShowsBoardAndOpeningTexts();
    void leftPressTogglesMarkOnItsPlaceAndTwin_data();
    void leftPressTogglesMarkOnItsPlaceAndTwin();
    void otherButtonsChangeNothing_data();
    void otherButtonsChangeNothing();
    void solvedGameShowsBannerThenDissolvesIntoFreshGame();
    void closingWindowEndsProgramWithStatusZero();

private:
    QImage grab() const { return m_x->grab(m_window); }
    QImage grabBoard() const
    {
        const QImage client = grab();
        return client.isNull() ? client : client.copy(BoardArea);
    }
    /* The note asked in this screenshot, or -1 when the label does not clearly name one. */
    int askedNote(const QImage &client) const;
    QString marksShown() const { return describe(markedCells(grabBoard())); }
    /* The status line now, or what the reader made of it when unsure. */
    QString statusShown() const
    {
        const Reading reading = readStatusLabel(grab());
        return reading.isConfident() ? reading.text : "unclear: " + reading.toString();
    }
    void press(int row, int drawnColumn, QPoint inCell = {CellSize / 2, CellSize / 2},
               unsigned int button = XDisplay::LeftButton);

    XServer m_server;
    std::unique_ptr<XDisplay> m_x;
    std::unique_ptr<ProgramUnderTest> m_program;
    XDisplay::WindowId m_window = 0;
    // What start-up showed: the first screenshot with the board, and anything amiss before it.
    QImage m_firstFrame;
    QStringList m_startupFaults;
};

int tst_EndToEnd::askedNote(const QImage &client) const
{
    const Reading reading = readNoteLabel(client);
    return reading.isConfident() ? int(NoteNames.indexOf(reading.text)) : -1;
}

void tst_EndToEnd::press(int row, int drawnColumn, QPoint inCell, unsigned int button)
{
    m_x->click(m_window, clientPoint(row, drawnColumn, inCell), button);
}

void tst_EndToEnd::initTestCase()
{
    QVERIFY2(QFileInfo(ProgramPath).isExecutable(), qPrintable(ProgramPath + " is not built"));
    QVERIFY2(m_server.start(), qPrintable("Xvfb did not start: " + m_server.log()));
    m_x = std::make_unique<XDisplay>(m_server.display());
    QVERIFY2(m_x->isOpen(), m_server.display().constData());
    QVERIFY(m_x->hasXTest());
}

void tst_EndToEnd::init()
{
    m_firstFrame = QImage();
    m_startupFaults.clear();
    m_program = std::make_unique<ProgramUnderTest>(m_server.display());
    QVERIFY2(m_program->process().waitForStarted(), qPrintable(m_program->process().errorString()));
    QVERIFY2(waitUntil([&] { return (m_window = m_x->findWindow(WindowTitle)) != 0; }, WindowPatience),
             "no viewable window titled Fretlark");

    // Watch start-up frame by frame until the board shows. Before the program first
    // paints, a new X window is black; once the top margin is one even light colour
    // (the window background that black text stands on) the program has painted, and
    // from then on every frame must show the right labels.
    const bool boardShown = waitUntil([&] {
        const QImage client = grab();
        if (client.width() < ClientSize.width() || client.height() < ClientSize.height())
            return false;
        const QColor background = client.pixelColor(2, 2);
        if (background.lightness() < 128)
            return false;
        for (int y = 0; y < BoardArea.top() - 4; ++y)
            for (int x = 0; x < client.width(); ++x)
                if (client.pixelColor(x, y) != background)
                    return false;
        for (const Reading &reading : {readNoteLabel(client), readStatusLabel(client)}) {
            if (!reading.text.isEmpty() && (!reading.isConfident() || reading.text.startsWith("Label")))
                m_startupFaults << "a label read " + reading.toString();
        }
        const QImage board = client.copy(BoardArea);
        for (int y = 0; y < board.height(); ++y)
            for (int x = 0; x < board.width(); ++x)
                if (board.pixelColor(x, y) != background) {
                    m_firstFrame = client;
                    return true;
                }
        return false;
    });
    const QSize size = m_x->size(m_window);
    QVERIFY2(boardShown,
             qPrintable(QStringLiteral("the board never appeared in the %1x%2 window")
                                .arg(size.width())
                                .arg(size.height())));
}

void tst_EndToEnd::cleanup()
{
    if (QTest::currentTestFailed() && m_program)
        qInfo().noquote() << "program output:" << m_program->output();
    m_program.reset();
    m_window = 0;
    // The next test must not find this program's window on its way out.
    QVERIFY2(waitUntil([&] { return m_x->findWindow(WindowTitle) == 0; }), "a window outlived its program");
}

void tst_EndToEnd::cleanupTestCase()
{
    m_program.reset();
    m_x.reset();
    m_server.stop();
}

void tst_EndToEnd::firstFrameShowsBoardAndOpeningTexts()
{
    QCOMPARE(m_x->size(m_window), ClientSize);
    QVERIFY2(m_startupFaults.isEmpty(), qPrintable(m_startupFaults.join('\n')));
    const QStringList faults = boardFaults(m_firstFrame.copy(BoardArea));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));

    const Reading note = readNoteLabel(m_firstFrame);
    QVERIFY2(note.isConfident(), qPrintable(note.toString()));
    QVERIFY2(NoteNames.contains(note.text), qPrintable(note.toString()));
    const Reading status = readStatusLabel(m_firstFrame);
    QVERIFY2(status.isConfident(), qPrintable(status.toString()));
    QCOMPARE(status.text, statusText(4, 0));
}

void tst_EndToEnd::leftPressTogglesMarkOnItsPlaceAndTwin_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("drawnColumn");
    QTest::addColumn<QPoint>("inCell");

    QTest::newRow("open G string, centre") << 0 << 0 << QPoint(20, 20);
    QTest::newRow("fret 3 on E, near the lower left corner") << 3 << 3 << QPoint(1, 38);
    QTest::newRow("fret 7 on D, on the wire at the cell's left edge") << 1 << 7 << QPoint(1, 5);
    QTest::newRow("fret 11 on A, on the wire at the cell's right edge") << 2 << 11 << QPoint(39, 30);
    QTest::newRow("fret 13 on A stands for fret 1") << 2 << 13 << QPoint(20, 20);
    QTest::newRow("fret 15 on G stands for fret 3") << 0 << 15 << QPoint(30, 2);
}

void tst_EndToEnd::leftPressTogglesMarkOnItsPlaceAndTwin()
{
    QFETCH(int, row);
    QFETCH(int, drawnColumn);
    QFETCH(QPoint, inCell);
    const int note = askedNote(m_firstFrame);
    QVERIFY(note >= 0);
    const QImage fresh = m_firstFrame.copy(BoardArea);
    const Cells expected = marksOfPress(row, drawnColumn);
    const QString expectedStatus
            = noteAt(row, drawnColumn % PitchColumns) == note ? statusText(3, 0) : statusText(4, 1);

    press(row, drawnColumn, inCell);
    QCOMPARE(eventually([&] { return marksShown(); }, describe(expected)), describe(expected));
    QCOMPARE(describe(changedCells(grabBoard(), fresh)), describe(expected));
    QCOMPARE(eventually([&] { return statusShown(); }, expectedStatus), expectedStatus);
    QCOMPARE(askedNote(grab()), note);

    // A second press takes the mark away and leaves the board as it started.
    press(row, drawnColumn, inCell);
    QCOMPARE(eventually([&] { return grabBoard(); }, fresh), fresh);
    QCOMPARE(eventually([&] { return statusShown(); }, statusText(4, 0)), statusText(4, 0));
}

void tst_EndToEnd::otherButtonsChangeNothing_data()
{
    QTest::addColumn<unsigned int>("button");
    QTest::newRow("middle") << XDisplay::MiddleButton;
    QTest::newRow("right") << XDisplay::RightButton;
}

void tst_EndToEnd::otherButtonsChangeNothing()
{
    QFETCH(unsigned int, button);
    const QImage before = m_firstFrame;
    const Cells sentinel = marksOfPress(1, 6);

    press(2, 5, {20, 20}, button);
    // X delivers input in order: once a later left press shows, the earlier press
    // has been handled, so comparing then is no race.
    press(1, 6);
    QCOMPARE(eventually([&] { return marksShown(); }, describe(sentinel)), describe(sentinel));
    QCOMPARE(describe(changedCells(grabBoard(), before.copy(BoardArea))), describe(sentinel));

    // Taking the left mark away must restore every pixel, labels included.
    press(1, 6);
    QCOMPARE(eventually([&] { return grab(); }, before), before);
}

void tst_EndToEnd::solvedGameShowsBannerThenDissolvesIntoFreshGame()
{
    const QImage fresh = m_firstFrame.copy(BoardArea);
    const int note = askedNote(m_firstFrame);
    QVERIFY(note >= 0);

    // The note's place on each string; places below fret 4 are pressed on their twin.
    std::vector<Cell> presses;
    for (int row = 0; row < StringCount; ++row) {
        const int column = fretOf(note, row);
        presses.push_back({row, column < DrawnColumns - PitchColumns ? column + PitchColumns : column});
    }
    Cells marked;
    for (int i = 0; i < StringCount - 1; ++i) {
        press(presses[i].first, presses[i].second);
        const Cells more = marksOfPress(presses[i].first, presses[i].second);
        marked.insert(more.begin(), more.end());
        QCOMPARE(eventually([&] { return marksShown(); }, describe(marked)), describe(marked));
        const QString status = statusText(StringCount - 1 - i, 0);
        QCOMPARE(eventually([&] { return statusShown(); }, status), status);
    }

    // Record the board from the last press until it stands fresh and still.
    press(presses.back().first, presses.back().second);
    std::vector<QImage> boards;
    QElapsedTimer clock;
    clock.start();
    const bool settled = waitUntil([&] {
        boards.push_back(grabBoard());
        return boards.back() == fresh;
    });
    const qint64 dissolveMs = clock.elapsed();
    QVERIFY2(settled,
             qPrintable("the board never turned fresh; it shows marks at "
                        + describe(markedCells(boards.back()))));
    qInfo("dissolve seen over %lld ms in %zu screenshots", dissolveMs, boards.size());

    // The banner: pixels much brighter than the fresh board, centred on the board.
    const auto excess = [&fresh](const QImage &board, int x, int y) {
        return qGray(board.pixel(x, y)) - qGray(fresh.pixel(x, y));
    };
    QImage brightest;
    int mostBright = -1;
    for (const QImage &board : boards) {
        int bright = 0;
        for (int y = 0; y < board.height(); ++y)
            for (int x = 0; x < board.width(); ++x)
                bright += excess(board, x, y) > 80;
        if (bright > mostBright)
            mostBright = bright, brightest = board;
    }
    std::vector<QPoint> banner;
    QRect bannerBox;
    for (int y = 0; y < fresh.height(); ++y)
        for (int x = 0; x < fresh.width(); ++x)
            if (excess(brightest, x, y) > 80 && brightest.pixelColor(x, y).lightness() > 200) {
                banner.push_back({x, y});
                bannerBox |= QRect(x, y, 1, 1);
            }
    QVERIFY2(banner.size() > 500, qPrintable(QStringLiteral("only %1 banner pixels").arg(banner.size())));
    QVERIFY2(std::abs(bannerBox.center().x() - fresh.width() / 2) < 40
                     && std::abs(bannerBox.center().y() - fresh.height() / 2) < 30,
             qPrintable(QStringLiteral("banner not centred: %1,%2 %3x%4")
                                .arg(bannerBox.x())
                                .arg(bannerBox.y())
                                .arg(bannerBox.width())
                                .arg(bannerBox.height())));

    // A dissolve, not a cut: some screenshot shows the banner half faded.
    const auto bannerStrength = [&](const QImage &board) {
        double sum = 0;
        for (const QPoint &p : banner)
            sum += excess(board, p.x(), p.y());
        return sum / banner.size();
    };
    const double strongest = bannerStrength(brightest);
    const bool halfway = std::any_of(boards.begin(), boards.end(), [&](const QImage &board) {
        const double strength = bannerStrength(board);
        return strength > 0.25 * strongest && strength < 0.75 * strongest;
    });
    QVERIFY2(halfway, "the banner vanished without a visible dissolve");

    QVERIFY(!hasBlue(grabBoard()));
    QCOMPARE(eventually([&] { return statusShown(); }, statusText(4, 0)), statusText(4, 0));
    const QImage client = grab();
    const int nextNote = askedNote(client);
    QVERIFY2(nextNote >= 0, qPrintable(readNoteLabel(client).toString()));
    QVERIFY2(nextNote != note, qPrintable("the new game asks for " + NoteNames[note] + " again"));
}

void tst_EndToEnd::closingWindowEndsProgramWithStatusZero()
{
    QVERIFY(m_x->acceptsDeleteWindow(m_window));
    m_x->requestClose(m_window);
    QProcess &process = m_program->process();
    QVERIFY2(process.waitForFinished(WindowPatienceMs), "the program still runs after its window was closed");
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // A start and close on a working display says nothing: a warning from Qt or
    // from the program is a fault the user would see in their terminal.
    QCOMPARE(m_program->output(), QString());
}

QTEST_MAIN(tst_EndToEnd)
#include "tst_e2e.moc"
