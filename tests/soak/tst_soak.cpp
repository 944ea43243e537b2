#include "xplayer.h"
#include "childprocess.h"
#include "patience.h"
#include "testrun.h"
#include "windowmodel.h"
#include "xserver.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <memory>

// The real program played for a while in its own Xvfb: its memory stays flat,
// it still answers at the end and closes with status 0, also in the middle of
// a fade, after being hidden and shown again and after being shrunk and grown.


namespace {

const QString ProgramPath = QStringLiteral(FRETLARK_PROGRAM);
// For each answer of the program to a press.
constexpr std::chrono::milliseconds Patience = std::chrono::seconds(10) * FRETLARK_TEST_TIME_FACTOR;

/* 30 s by default, or FRETLARK_SOAK_SECONDS for a long run. */
int soakSeconds()
{
    bool ok = false;
    const int seconds = qEnvironmentVariable("FRETLARK_SOAK_SECONDS").toInt(&ok);
    return ok && seconds > 0 ? seconds : isSanitized() ? 15 : 30;
}

/* The process's resident memory in KiB, or -1 once it is gone. */
qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace

class tst_Soak : public QObject
{
    Q_OBJECT

public:
    tst_Soak()
    {
        // Qt Test stops any test function after five minutes; a long soak needs its own limit.
        if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
            qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number((soakSeconds() + 240) * 1000LL));
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void playsOnInFlatMemory();
    void closesInTheMiddleOfAFade();
    void comesBackAfterBeingHidden_data();
    void comesBackAfterBeingHidden();
    void comesBackAfterBeingShrunk_data();
    void comesBackAfterBeingShrunk();

private:
    /* The window's close button: the program must end by itself with status 0. */
    void closeCleanly();
    /* A left press on an unmarked cell shows its mark: the program still answers. */
    void stillAnswers();

    XServer m_server;
    std::unique_ptr<XDisplay> m_display;
    QProcess m_program;
    std::unique_ptr<Player> m_player;
};

void tst_Soak::initTestCase()
{
    QVERIFY2(QFileInfo(ProgramPath).isExecutable(), qPrintable(ProgramPath + " is not built"));
    qInfo("seed %llu (set FRETLARK_SEED to repeat)", testSeed());
    QVERIFY2(m_server.start(), qPrintable("Xvfb did not start: " + m_server.log()));
    m_display = std::make_unique<XDisplay>(m_server.display());
    QVERIFY2(m_display->isOpen(), m_server.display().constData());
    QVERIFY(m_display->hasXTest());
}

void tst_Soak::init()
{
    startOnDisplay(m_program, ProgramPath, m_server.display());
    QVERIFY2(m_program.waitForStarted(), qPrintable(m_program.errorString()));

    XDisplay::WindowId window = 0;
    QDeadlineTimer deadline(WindowPatience);
    while (!(window = m_display->findWindow(QStringLiteral("Fretlark"), m_program.processId()))
           && !deadline.hasExpired() && m_program.state() == QProcess::Running)
        QTest::qWait(20);
    QVERIFY2(window, "no viewable window titled Fretlark");
    m_player = std::make_unique<Player>(*m_display, window, Patience, testSeed());
    QVERIFY2(m_player->learnFreshBoard(), qPrintable(m_player->fault()));
}

void tst_Soak::cleanup()
{
    if (QTest::currentTestFailed())
        qInfo().noquote() << "program output:" << QString::fromLocal8Bit(m_program.readAll());
    stopProcess(m_program);
    m_player.reset();
}

void tst_Soak::cleanupTestCase()
{
    m_display.reset();
    m_server.stop();
}

void tst_Soak::closeCleanly()
{
    QVERIFY(m_display->acceptsDeleteWindow(m_player->window()));
    m_display->requestClose(m_player->window());
    QVERIFY2(m_program.waitForFinished(WindowPatienceMs),
             "the program still runs after its window was closed");
    QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program.exitCode(), 0);
}

void tst_Soak::stillAnswers()
{
    QVERIFY2(m_player->boardIsRight(), qPrintable(m_player->fault()));
    QVERIFY2(m_player->markFreshCell(), qPrintable(m_player->fault()));
    QVERIFY2(m_player->boardIsRight(), qPrintable(m_player->fault()));
}

void tst_Soak::playsOnInFlatMemory()
{
    const int seconds = soakSeconds();
    const qint64 pid = m_program.processId();
    // Start-up fills the toolkit's caches; the memory counts from a quarter into the run.
    const qint64 warmUpMs = std::max<qint64>(5000, seconds * 250LL);
    const qint64 startKiB = residentKiB(pid);
    qint64 settledKiB = -1, peakKiB = 0, lastSampleMs = 0, lastBoardCheckMs = 0;
    int settledGames = 0;
    QElapsedTimer clock;
    clock.start();
    std::mt19937 random(testSeed());
    while (clock.elapsed() < seconds * 1000LL) {
        for (int i = int(random() % 5); i > 0; --i)
            QVERIFY2(m_player->pressAtRandom(), qPrintable(m_player->fault()));
        QVERIFY2(m_player->solveGame(), qPrintable(m_player->fault()));
        // The board itself, once the fade has ended, every ten seconds.
        if (clock.elapsed() - lastBoardCheckMs >= 10'000) {
            lastBoardCheckMs = clock.elapsed();
            QVERIFY2(m_player->boardIsRight(), qPrintable(m_player->fault()));
        }
        if (clock.elapsed() - lastSampleMs >= 1000) {
            lastSampleMs = clock.elapsed();
            const qint64 now = residentKiB(pid);
            QVERIFY2(now > 0, "the program is gone");
            if (settledKiB < 0 && clock.elapsed() >= warmUpMs) {
                settledKiB = now;
                settledGames = m_player->games();
            }
            if (settledKiB >= 0)
                peakKiB = std::max(peakKiB, now);
        }
    }
    QVERIFY2(settledKiB > 0, "the run ended before its warm-up");
    stillAnswers();
    const qint64 endKiB = residentKiB(pid);
    const int games = m_player->games() - settledGames;
    qInfo("%d s: %d presses, %d games solved (%d after warm-up); resident %lld KiB at start, %lld after "
          "warm-up, %lld at the end, %lld at most after warm-up",
          seconds, m_player->presses(), m_player->games(), games, startKiB, settledKiB, endKiB, peakKiB);
    // A leak on every game grows steadily with the games, even one whose pages are mostly
    // untouched: past what a late cache could take, at most 2 KiB a game and 2 MiB in all.
    const qint64 allowedKiB = std::min<qint64>(2048, 512 + 2LL * games);
    if (isSanitized())
        qInfo("resident memory not bounded: AddressSanitizer holds freed memory; LeakSanitizer checks at exit");
    else
        QVERIFY2(endKiB - settledKiB <= allowedKiB,
                 qPrintable(QStringLiteral("resident memory grew by %1 KiB over %2 games after the warm-up, "
                                           "more than the %3 KiB allowed")
                                    .arg(endKiB - settledKiB).arg(games).arg(allowedKiB)));
    closeCleanly();
}

void tst_Soak::closesInTheMiddleOfAFade()
{
    QVERIFY2(m_player->pressAtRandom(), qPrintable(m_player->fault()));
    QVERIFY2(m_player->solveGame(), qPrintable(m_player->fault()));
    QVERIFY2(m_player->isFading(), "the new board stood still at once; no fade to close in");
    closeCleanly();
}

void tst_Soak::comesBackAfterBeingHidden_data()
{
    QTest::addColumn<bool>("duringFade");
    QTest::addColumn<int>("hiddenMs");
    QTest::newRow("hidden for a moment") << false << 50;
    QTest::newRow("hidden for two seconds") << false << 2000;
    QTest::newRow("hidden while the board fades") << true << 300;
    QTest::newRow("hidden until after the fade") << true << 2000;
}

// Without a window manager, minimising comes down to the window being unmapped and mapped.
void tst_Soak::comesBackAfterBeingHidden()
{
    QFETCH(bool, duringFade);
    QFETCH(int, hiddenMs);
    if (duringFade)
        QVERIFY2(m_player->solveGame(), qPrintable(m_player->fault()));
    QVERIFY2(m_player->press(0, 3, {10, 30}, 1), qPrintable(m_player->fault()));
    QVERIFY2(m_player->press(3, 14, {39, 0}, 1), qPrintable(m_player->fault()));
    // The fade lasts about 1.4 s; the presses above must not have outlasted it.
    if (duringFade)
        QVERIFY2(m_player->isFading(), "the fade had ended before the window was hidden");
    m_display->unmap(m_player->window());
    QTRY_VERIFY(!m_display->isViewable(m_player->window()));
    QTest::qWait(hiddenMs);
    m_display->map(m_player->window());
    QTRY_VERIFY(m_display->isViewable(m_player->window()));
    stillAnswers();
    closeCleanly();
}

void tst_Soak::comesBackAfterBeingShrunk_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("narrower than the board") << QSize(300, 252);
    QTest::newRow("shorter than the board") << QSize(697, 100);
    QTest::newRow("smaller than the board both ways") << QSize(200, 80);
    QTest::newRow("a single pixel") << QSize(1, 1);
}

void tst_Soak::comesBackAfterBeingShrunk()
{
    QFETCH(QSize, size);
    QVERIFY2(m_player->press(2, 9, {20, 20}, 1), qPrintable(m_player->fault()));
    m_display->resize(m_player->window(), size);
    QTRY_COMPARE(m_display->size(m_player->window()), size);
    // A press where the window still is, while it is small.
    m_display->click(m_player->window(), {0, 0}, 3);
    m_display->resize(m_player->window(), WindowModel::ClientSize);
    QTRY_COMPARE(m_display->size(m_player->window()), WindowModel::ClientSize);
    stillAnswers();
    closeCleanly();
}

QTEST_GUILESS_MAIN(tst_Soak)
#include "tst_soak.moc"
