#include "childprocess.h"
#include "patience.h"
#include "windowmodel.h"
#include "xdisplay.h"
#include "xserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocalServer>
#include <QProcess>
#include <QRegularExpression>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>

// The real program as a Wayland client of a real compositor: weston on its x11
// backend in a private Xvfb, so that xdotool's pointer reaches it, read through
// weston's own screenshots. The boards it must show are the window model's,
// written from what the window shows, not drawn by the program's code.

using namespace std::chrono_literals;
using namespace WindowModel;

namespace {
// The program built beside this test, or another build of it (scripts/test-planted
// names one with a fault planted, which this test must catch).
const QString ProgramPath = qEnvironmentVariable("FRETLARK_WAYLAND_PROGRAM", QStringLiteral(FRETLARK_PROGRAM));
const QString SocketName = QStringLiteral("fretlark-test");
constexpr QSize OutputSize(900, 420);
// Qt's title bar puts its close button over the client area's top right corner.
constexpr QPoint CloseButtonFromClientTopRight(-14, -14);
// A corner of weston's desktop, away from the window and the panel.
constexpr QPoint ParkedPointer(4, OutputSize.height() - 4);

// How long the program may take to answer a press or a screenshot to be taken.
constexpr std::chrono::milliseconds Answer = std::chrono::seconds(10) * FRETLARK_TEST_TIME_FACTOR;

// The libraries a Wayland client maps for EGL with a Mesa driver.
const QStringList GlStack = {QStringLiteral("libEGL_mesa"), QStringLiteral("_dri.so"), QStringLiteral("libLLVM")};

template <typename Done>
bool waitUntil(Done done, std::chrono::milliseconds timeout = Answer)
{
    const QDeadlineTimer deadline(timeout);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(50);
    }
    return true;
}

QImage toRgb32(const QImage &image)
{
    QImage copy = image.convertToFormat(QImage::Format_RGB32);
    copy.setDevicePixelRatio(1);
    return copy;
}

/* The top left corner of a fresh board as the window model has it in shot, or (-1, -1).
   Its first string, a gray line the board's width, says where to look. */
QPoint findFreshBoard(const QImage &shot)
{
    int firstString = 0;
    while (!isStringRow(firstString))
        ++firstString;
    const QRgb gray = Gray.rgb();
    for (int y = firstString; y + BoardArea.height() - firstString <= shot.height(); ++y) {
        for (int x = 0; x + BoardArea.width() <= shot.width(); ++x) {
            if (shot.pixel(x, y) != gray || shot.pixel(x, y - 1) == gray || (x > 0 && shot.pixel(x - 1, y) == gray))
                continue;
            const QPoint corner(x, y - firstString);
            if (boardFaults(shot.copy(QRect(corner, BoardArea.size()))).isEmpty())
                return corner;
        }
    }
    return {-1, -1};
}
} // namespace

class tst_Wayland : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void showsBoardAndAnswersPressesThenClosesWithStatusZero();
    void framedByTheCompositorItLoadsNoGlStack();
    void onX11ItLeavesWaylandAlone_data();
    void onX11ItLeavesWaylandAlone();

private:
    void startProgram(const QString &bufferIntegration);
    /* How many connections the program's Wayland client opened, from WAYLAND_DEBUG's log. */
    int waylandConnections();
    /* How many pointer events (enter and motion) the program has taken, from the same log. */
    int pointerEvents();
    QImage screenshot();
    void xdotool(const QStringList &arguments);
    /* Where its cursor covers nothing a screenshot checks. */
    void parkPointer();
    void press(QPoint at);
    QString mappedGlLibraries();

    QTemporaryDir m_runtime;
    XServer m_x;
    QProcess m_weston;
    QProcess m_program;
    QByteArray m_log;
};

void tst_Wayland::initTestCase()
{
    QVERIFY2(QFileInfo(ProgramPath).isExecutable(), qPrintable(ProgramPath + " is not built"));
    QVERIFY(m_runtime.isValid());
    QVERIFY2(m_x.start(), qPrintable("Xvfb did not start: " + m_x.log()));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_x.display()));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_weston.setProcessEnvironment(environment);
    m_weston.setProcessChannelMode(QProcess::MergedChannels);
    m_weston.setChildProcessModifier(dieWithParent);
    // --debug lets weston-screenshooter take the output's pixels.
    m_weston.start(QStringLiteral("weston"),
                   {"--backend=x11-backend.so", "--use-pixman", "--debug", "--no-config", "--idle-time=0",
                    "--socket=" + SocketName, QStringLiteral("--width=%1").arg(OutputSize.width()),
                    QStringLiteral("--height=%1").arg(OutputSize.height())});
    QVERIFY2(m_weston.waitForStarted(), qPrintable(m_weston.errorString()));
    QVERIFY2(waitUntil([&] { return QFileInfo::exists(m_runtime.filePath(SocketName)); }),
             qPrintable("weston did not start: " + QString::fromLocal8Bit(m_weston.readAll())));
    parkPointer();
}

void tst_Wayland::cleanup()
{
    if (QTest::currentTestFailed()) {
        // WAYLAND_DEBUG's lines left out: they are many, and the program's own messages are what tells.
        const QList<QByteArray> lines = (m_log + m_program.readAll()).split('\n');
        QStringList output;
        for (const QByteArray &line : lines)
            if (!line.startsWith('['))
                output << QString::fromLocal8Bit(line);
        qInfo().noquote() << "program output:" << output.join(QLatin1Char('\n'));
        qInfo().noquote() << "program threads:" << threadsOf(m_program);
    }
    stopProcess(m_program);
    m_log.clear();
}

void tst_Wayland::cleanupTestCase()
{
    stopProcess(m_program);
    stopProcess(m_weston);
    m_x.stop();
}

void tst_Wayland::startProgram(const QString &bufferIntegration)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), SocketName);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    environment.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
    environment.remove(QStringLiteral("DISPLAY"));
    for (const char *variable : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI",
                                 "QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", "QT_WAYLAND_DISABLE_WINDOWDECORATION"})
        environment.remove(QString::fromLatin1(variable));
    if (!bufferIntegration.isEmpty())
        environment.insert(QStringLiteral("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION"), bufferIntegration);
    giveProgramSanitizerSettings(environment);
    m_program.setProcessEnvironment(environment);
    m_program.setProcessChannelMode(QProcess::MergedChannels);
    m_program.setChildProcessModifier(dieWithParent);
    m_program.start(ProgramPath, {});
}

int tst_Wayland::waylandConnections()
{
    // Each connection's first object after the display is its registry: wl_registry@2
    // (wl_registry#2 in newer libwayland), whatever other registries follow.
    static const QRegularExpression firstRegistry(QStringLiteral(R"(wl_display[@#]1\.get_registry\(new id wl_registry[@#]2\))"));
    m_log += m_program.readAll();
    return int(QString::fromLocal8Bit(m_log).count(firstRegistry));
}

int tst_Wayland::pointerEvents()
{
    static const QRegularExpression pointerEvent(QStringLiteral(R"(wl_pointer[@#]\d+\.(enter|motion)\()"));
    m_log += m_program.readAll();
    return int(QString::fromLocal8Bit(m_log).count(pointerEvent));
}

QImage tst_Wayland::screenshot()
{
    const QTemporaryDir folder;
    QProcess shooter;
    QProcessEnvironment environment = m_weston.processEnvironment();
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), SocketName);
    shooter.setProcessEnvironment(environment);
    shooter.setWorkingDirectory(folder.path());
    shooter.setChildProcessModifier(dieWithParent);
    shooter.start(QStringLiteral("weston-screenshooter"), {});
    if (!shooter.waitForFinished(int(Answer.count()))) {
        stopProcess(shooter);
        return {};
    }
    const QStringList shots = QDir(folder.path()).entryList({QStringLiteral("*.png")}, QDir::Files);
    return shots.isEmpty() ? QImage() : toRgb32(QImage(folder.filePath(shots.first())));
}

void tst_Wayland::xdotool(const QStringList &arguments)
{
    QProcess xdotool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_x.display()));
    xdotool.setProcessEnvironment(environment);
    xdotool.setChildProcessModifier(dieWithParent);
    xdotool.start(QStringLiteral("xdotool"), arguments);
    QVERIFY(xdotool.waitForFinished(int(Answer.count())));
    QCOMPARE(xdotool.exitCode(), 0);
}

void tst_Wayland::parkPointer()
{
    xdotool({"mousemove", QString::number(ParkedPointer.x()), QString::number(ParkedPointer.y())});
}

void tst_Wayland::press(QPoint at)
{
    // weston's output is the only window on the Xvfb, at its origin. The button
    // goes to the surface under the pointer once the program has seen it come there.
    const int before = pointerEvents();
    xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
    QVERIFY2(waitUntil([&] { return pointerEvents() > before; }), "the program never saw the pointer come");
    xdotool({"click", "1"});
    parkPointer();
}

QString tst_Wayland::mappedGlLibraries()
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(m_program.processId()));
    if (!maps.open(QIODevice::ReadOnly))
        return QStringLiteral("(no maps)");
    QStringList found;
    for (const QByteArray &line : maps.readAll().split('\n'))
        for (const QString &library : GlStack)
            if (line.contains(library.toLatin1()) && !found.contains(library))
                found << library;
    return found.join(QStringLiteral(", "));
}

void tst_Wayland::showsBoardAndAnswersPressesThenClosesWithStatusZero()
{
    startProgram({});
    QVERIFY2(m_program.waitForStarted(), qPrintable(m_program.errorString()));
    QImage shot;
    QPoint board(-1, -1);
    QVERIFY2(waitUntil([&] { return (board = findFreshBoard(shot = screenshot())).x() >= 0; }, WindowPatience),
             "no fresh board showed in weston's output");
    const QPoint client = board - BoardArea.topLeft();
    const QRect boardArea(board, BoardArea.size());
    const QImage fresh = shot.copy(boardArea);
    const QRect status = StatusLabelArea.translated(client);
    const QImage freshStatus = shot.copy(status);

    // A press on the open E string marks it there and at fret 12, and nothing else
    // on the board changes; the status line does.
    const int row = 3, column = 0;
    const Cells expected = marksOfPress(row, column);
    press(client + clientPoint(row, column));
    QImage shown;
    QVERIFY2(waitUntil([&] { return markedCells(shown = screenshot().copy(boardArea)) == expected; }),
             qPrintable("marks shown: " + describe(markedCells(shown)) + "; expected: " + describe(expected)));
    QCOMPARE(describe(changedCells(shown, fresh)), describe(expected));
    QVERIFY2(waitUntil([&] { return (shot = screenshot()).copy(status) != freshStatus; }),
             "the status line did not change");

    // A second press takes the marks away and the status line back.
    press(client + clientPoint(row, column));
    QVERIFY2(waitUntil([&] {
        shot = screenshot();
        return shot.copy(boardArea) == fresh && shot.copy(status) == freshStatus;
    }), qPrintable("cells still changed: " + describe(changedCells(shot.copy(boardArea), fresh))));

    // Qt 6.4 needs its EGL integration to draw the title bar, and start-up asks
    // weston first whether it frames windows itself; newer Qt needs neither.
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    QCOMPARE(waylandConnections(), 2);
#else
    QCOMPARE(mappedGlLibraries(), QString());
    QCOMPARE(waylandConnections(), 1);
#endif

    // The close button of the window's title bar ends the program normally. If it
    // does not, a screenshot tells a click not taken from a program that hangs on
    // with its window gone.
    press(client + QPoint(ClientSize.width(), 0) + CloseButtonFromClientTopRight);
    if (!m_program.waitForFinished(WindowPatienceMs)) {
        const QImage afterClose = screenshot();
        QVERIFY2(afterClose.isNull() || findFreshBoard(afterClose).x() >= 0,
                 "the window closed, but the program still runs");
        QFAIL("the close button left the window open");
    }
    QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program.exitCode(), 0);
}

void tst_Wayland::framedByTheCompositorItLoadsNoGlStack()
{
    // What start-up chooses where the compositor draws title bars itself, which weston does not.
    startProgram(QStringLiteral("none"));
    QVERIFY2(m_program.waitForStarted(), qPrintable(m_program.errorString()));
    QImage shot;
    QPoint board(-1, -1);
    QVERIFY2(waitUntil([&] { return (board = findFreshBoard(shot = screenshot())).x() >= 0; }, WindowPatience),
             "no fresh board showed in weston's output");
    const QRect boardArea(board, BoardArea.size());
    const QImage fresh = shot.copy(boardArea);
    const int row = 1, column = 5;
    const Cells expected = marksOfPress(row, column);
    press(board - BoardArea.topLeft() + clientPoint(row, column));
    QImage shown;
    QVERIFY2(waitUntil([&] { return markedCells(shown = screenshot().copy(boardArea)) == expected; }),
             qPrintable("marks shown: " + describe(markedCells(shown)) + "; expected: " + describe(expected)));
    QCOMPARE(describe(changedCells(shown, fresh)), describe(expected));
    QCOMPARE(mappedGlLibraries(), QString());
}

void tst_Wayland::onX11ItLeavesWaylandAlone_data()
{
    QTest::addColumn<bool>("runtimeFolder");
    QTest::newRow("a compositor's socket where libwayland would look") << true;
    QTest::newRow("no runtime folder set") << false;
}

void tst_Wayland::onX11ItLeavesWaylandAlone()
{
    QFETCH(bool, runtimeFolder);
    // A desktop session on X: a display, no Wayland one, no platform named.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *variable : {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR",
                                 "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI"})
        environment.remove(QString::fromLatin1(variable));
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_x.display()));
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
    const QTemporaryDir runtime;
    QLocalServer compositor;
    // Any connection, even one closed at once, is seen as it comes.
    bool connected = false;
    connect(&compositor, &QLocalServer::newConnection, this, [&] { connected = true; });
    if (runtimeFolder) {
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        QVERIFY(compositor.listen(runtime.filePath(QStringLiteral("wayland-0"))));
    }
    giveProgramSanitizerSettings(environment);
    m_program.setProcessEnvironment(environment);
    m_program.setProcessChannelMode(QProcess::MergedChannels);
    m_program.setChildProcessModifier(dieWithParent);
    m_program.start(ProgramPath, {});
    QVERIFY2(m_program.waitForStarted(), qPrintable(m_program.errorString()));

    XDisplay display(m_x.display());
    QVERIFY(display.isOpen());
    XDisplay::WindowId window = 0;
    const auto windowShown = [&] {
        return connected || (window = display.findWindow(QStringLiteral("Fretlark"), m_program.processId())) != 0;
    };
    QVERIFY2(waitUntil(windowShown, WindowPatience), "the program showed no window on X");
    QVERIFY2(!connected, "the program connected to a Wayland compositor on X11");
    QVERIFY(display.requestClose(window));
    QVERIFY2(waitUntil([&] { return connected || m_program.state() == QProcess::NotRunning; }, WindowPatience),
             "the program still runs after its window was closed");
    QVERIFY2(!connected, "the program connected to a Wayland compositor on X11");
    QCOMPARE(m_program.exitCode(), 0);
    const QString output = QString::fromLocal8Bit(m_program.readAll());
    QVERIFY2(!output.contains(QLatin1String("XDG_RUNTIME_DIR is invalid")), qPrintable(output));
}

QTEST_MAIN(tst_Wayland)
#include "tst_wayland.moc"
