#include "childprocess.h"
#include "patience.h"
#include "xdisplay.h"
#include "xserver.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>

// The program as a shell meets it: started with arguments and an environment
// that names no display, read only through its exit status and its output.

namespace {

const QString ProgramPath = QStringLiteral(FRETLARK_PROGRAM);
const QString Version = QStringLiteral(FRETLARK_VERSION);
const QString Usage = QStringLiteral(
    "Usage: fretlark [options]\n"
    "Learn where every note lies on the neck of a four-string bass.\n"
    "\n"
    "Options:\n"
    "  -h, --help     Print this help and exit.\n"
    "  -v, --version  Print the version and exit.\n"
    "\n"
    "Qt's own options, such as -platform NAME, -display DISPLAY and -style STYLE,\n"
    "are taken as well. See fretlark(1).\n");

struct Run
{
    int exitCode = -1;
    bool crashed = false;
    QString out;
    QString err;
};

/* The environment of the test with every way of naming a display taken out, and then the given settings. */
QProcessEnvironment environmentWithoutDisplay(const QStringList &settings = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    for (const QString &setting : settings)
        environment.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    return environment;
}

Run runProgram(const QStringList &arguments, const QStringList &settings = {})
{
    QProcess process;
    process.setProcessEnvironment(environmentWithoutDisplay(settings));
    process.setChildProcessModifier(dieWithParent);
    process.start(ProgramPath, arguments);
    if (!process.waitForFinished(WindowPatienceMs))
        stopProcess(process);
    return {process.exitCode(), process.exitStatus() == QProcess::CrashExit,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

/* The program's window on this display (of the given process, where one is given),
   once it shows; 0 if it does not in time or the process ends first. */
XDisplay::WindowId waitForWindow(XDisplay &x, const QProcess &process, qint64 pid = -1)
{
    XDisplay::WindowId window = 0;
    const QDeadlineTimer deadline(WindowPatience);
    while (!(window = x.findWindow(QStringLiteral("Fretlark"), pid)) && !deadline.hasExpired()
           && process.state() == QProcess::Running)
        QThread::msleep(50);
    return window;
}

} // namespace

class tst_CommandLine : public QObject
{
    Q_OBJECT

private slots:
    void answersBeforeOpeningADisplay_data();
    void answersBeforeOpeningADisplay();
    void failsWhenItsAnswerCannotBeWritten();
    void explainsWhyNoWindowCanOpen_data();
    void explainsWhyNoWindowCanOpen();
    void leavesQtItsOwnOptions();
    void makesNoThreadBeforeTheApplication();
};

void tst_CommandLine::answersBeforeOpeningADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    const QString version = QStringLiteral("fretlark %1\n").arg(Version);
    QTest::newRow("--version") << QStringList{"--version"} << 0 << version << QString();
    QTest::newRow("-v") << QStringList{"-v"} << 0 << version << QString();
    QTest::newRow("--help") << QStringList{"--help"} << 0 << Usage << QString();
    QTest::newRow("-h") << QStringList{"-h"} << 0 << Usage << QString();
    QTest::newRow("help after Qt's options")
        << QStringList{"-platform", "xcb", "--style", "Fusion", "-reverse", "--help"} << 0 << Usage << QString();

    const auto refusal = [](const char *complaint) { return QStringLiteral("fretlark: %1\n").arg(complaint) + Usage; };
    QTest::newRow("unknown long option") << QStringList{"--frets"} << 2 << QString()
        << refusal("unknown option '--frets'");
    QTest::newRow("unknown short option") << QStringList{"-x"} << 2 << QString() << refusal("unknown option '-x'");
    QTest::newRow("unknown option after a Qt one") << QStringList{"-platform", "offscreen", "--frets"} << 2
        << QString() << refusal("unknown option '--frets'");
    QTest::newRow("stray argument") << QStringList{"notes.txt"} << 2 << QString()
        << refusal("unexpected argument 'notes.txt'");
    QTest::newRow("Qt's option without its value") << QStringList{"-platform"} << 2 << QString()
        << refusal("missing value after '-platform'");
    QTest::newRow("unknown option before help") << QStringList{"--frets", "--help"} << 2 << QString()
        << refusal("unknown option '--frets'");
}

void tst_CommandLine::answersBeforeOpeningADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);

    const Run run = runProgram(arguments);
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, status);
    QCOMPARE(run.out, out);
    QCOMPARE(run.err, err);
}

// A full disk or a closed pipe must not pass for a version printed.
void tst_CommandLine::failsWhenItsAnswerCannotBeWritten()
{
    QProcess process;
    process.setProcessEnvironment(environmentWithoutDisplay());
    process.setChildProcessModifier(dieWithParent);
    process.setStandardOutputFile(QStringLiteral("/dev/full"));
    process.start(ProgramPath, {"--version"});
    QVERIFY(process.waitForFinished(WindowPatienceMs));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(process.readAllStandardError().startsWith("fretlark: cannot write the answer"));
}

void tst_CommandLine::explainsWhyNoWindowCanOpen_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QStringList>("explanation");

    QTest::newRow("no display at all") << QStringList{} << QStringList{}
        << QStringList{"no display is set (neither DISPLAY nor WAYLAND_DISPLAY)", "DISPLAY=:0 fretlark"};
    QTest::newRow("X display that is not running") << QStringList{} << QStringList{"DISPLAY=:9999"}
        << QStringList{"no Qt platform plugin could connect to the display (DISPLAY :9999, WAYLAND_DISPLAY unset)"};
    QTest::newRow("X display named by Qt's option") << QStringList{"-display", ":9999"} << QStringList{}
        << QStringList{"(DISPLAY :9999, WAYLAND_DISPLAY unset)"};
    QTest::newRow("platform plugin that does not exist") << QStringList{"-platform", "nosuch"} << QStringList{}
        << QStringList{"Qt's platform plugin \"nosuch\" could not start", "-platform xcb"};
    QTest::newRow("platform plugin named in the environment") << QStringList{} << QStringList{"QT_QPA_PLATFORM=nosuch"}
        << QStringList{"Qt's platform plugin \"nosuch\" could not start"};
    QTest::newRow("Wayland without a compositor") << QStringList{"--platform", "wayland"}
        << QStringList{"WAYLAND_DISPLAY=fretlark-no-such-compositor"}
        << QStringList{"Qt's platform plugin \"wayland\" could not start"};
}

void tst_CommandLine::explainsWhyNoWindowCanOpen()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, settings);
    QFETCH(QStringList, explanation);

    const Run run = runProgram(arguments, settings);
    QVERIFY2(!run.crashed, qPrintable(run.err));
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.contains("fretlark: cannot open its window: "), qPrintable(run.err));
    for (const QString &part : explanation)
        QVERIFY2(run.err.contains(part), qPrintable(run.err));
    // Qt's own closing words would send the user to reinstall the program.
    QVERIFY2(!run.err.contains("Reinstalling"), qPrintable(run.err));
}

// With no DISPLAY in its environment the program can find its X server only
// through -display, so a window there shows Qt took the options it was given.
void tst_CommandLine::leavesQtItsOwnOptions()
{
    XServer server;
    QVERIFY2(server.start(), qPrintable(server.log()));
    XDisplay x(server.display());
    QVERIFY(x.isOpen());

    QProcess program;
    QProcessEnvironment environment = environmentWithoutDisplay();
    giveProgramSanitizerSettings(environment);
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setChildProcessModifier(dieWithParent);
    program.start(ProgramPath, {"-platform", "xcb", "-display", QString::fromLatin1(server.display()), "-style", "Fusion"});
    auto stop = qScopeGuard([&] { stopProcess(program); });
    QVERIFY(program.waitForStarted());

    const XDisplay::WindowId window = waitForWindow(x, program, program.processId());
    QVERIFY2(window, qPrintable(QString::fromLocal8Bit(program.readAll())));

    x.requestClose(window);
    QVERIFY(program.waitForFinished(WindowPatienceMs));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

// Before the application object exists the program sets the environment Qt reads
// and Qt decides which thread is its main one: a thread started that early could
// race either. Traced from outside, the program makes no thread before Qt, making
// the application, looks through its platform plugins.
void tst_CommandLine::makesNoThreadBeforeTheApplication()
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    QVERIFY2(!strace.isEmpty(), "strace is not installed");
    XServer server;
    QVERIFY2(server.start(), qPrintable(server.log()));
    XDisplay x(server.display());
    QVERIFY(x.isOpen());

    const QTemporaryDir folder;
    const QString tracePath = folder.filePath(QStringLiteral("trace"));
    QProcess tracer;
    // setpriv makes the traced program die with strace, which dies with this test.
    // LeakSanitizer's check at exit cannot run under a tracer, so a sanitized build skips it here.
    QString sanitizerOptions = qEnvironmentVariable("ASAN_OPTIONS");
    sanitizerOptions += QLatin1String(sanitizerOptions.isEmpty() ? "detect_leaks=0" : ":detect_leaks=0");
    startOnDisplay(tracer, strace, server.display(), 1,
                   {"-f", "-qq", "-e", "trace=clone,clone3,openat", "-o", tracePath, "-E",
                    "ASAN_OPTIONS=" + sanitizerOptions, "setpriv", "--pdeathsig", "KILL", "--", ProgramPath});
    auto stop = qScopeGuard([&] { stopProcess(tracer); });
    QVERIFY(tracer.waitForStarted());
    // The program is strace's child: its window is the only one on this display.
    const XDisplay::WindowId window = waitForWindow(x, tracer);
    QVERIFY2(window, qPrintable(QString::fromLocal8Bit(tracer.readAll())));
    x.requestClose(window);
    QVERIFY(tracer.waitForFinished(WindowPatienceMs));
    QCOMPARE(tracer.exitCode(), 0);

    QFile trace(tracePath);
    QVERIFY(trace.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList calls = QString::fromLocal8Bit(trace.readAll()).split(u'\n', Qt::SkipEmptyParts);
    const auto isThread = [](const QString &call) {
        return call.contains(QLatin1String("clone")) && call.contains(QLatin1String("CLONE_THREAD"));
    };
    // From here Qt's own threads may start (from Qt 6.5 its platform services
    // talk to D-Bus on one before the X connection is open).
    const auto applicationMade = std::find_if(calls.begin(), calls.end(), [](const QString &call) {
        return call.contains(QLatin1String("openat(")) && call.contains(QLatin1String("/platforms/"));
    });
    QVERIFY2(applicationMade != calls.end(), "the trace shows no platform plugin opened");
    const auto early = std::find_if(calls.begin(), applicationMade, isThread);
    QVERIFY2(early == applicationMade, qPrintable("a thread before the application: " + *early));
    // Qt reads X events on a thread of its own: the trace does see threads.
    QVERIFY2(std::any_of(applicationMade, calls.end(), isThread), "the trace shows no thread at all");
}

QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
