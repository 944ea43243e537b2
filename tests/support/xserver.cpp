/*
 * Runs a private X server and starts programs on it. XServer::start launches Xvfb and reads the
 * display number it prints; display() then gives the name to pass to startOnDisplay, which builds
 * the program's environment from the test's own and starts it without waiting.
 */
#include "xserver.h"
#include "childprocess.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <chrono>

using namespace std::chrono_literals;

bool XServer::start(QSize screen)
{
    // QProcess applies the modifier in the child as it starts, so it has to be set before start.
    m_process.setChildProcessModifier(dieWithParent);
    const QString geometry = QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height());
    // The server writes its number to descriptor 1, standard output, once it is ready for clients.
    m_process.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", geometry, "-nolisten", "tcp"});
    const QDeadlineTimer deadline(20s);
    // Ends on a full line, on a server that exits or never starts, or after 20 seconds. The short
    // waits let the state be looked at again.
    while (!m_process.canReadLine() && m_process.state() != QProcess::NotRunning && !deadline.hasExpired())
        m_process.waitForReadyRead(100);
    const QByteArray number = m_process.readLine().trimmed();
    if (number.isEmpty())
        return false;
    // The line "99" becomes ":99".
    m_display = ":" + number;
    return true;
}

void XServer::stop()
{
    stopProcess(m_process);
}

void startOnDisplay(QProcess &process, const QString &program, const QByteArray &display, double scale,
                    const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    // The tests themselves run offscreen; the program must not inherit that.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The pixel layout the tests know is the one at scale 1.
    for (const char *scaling : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI",
                                "QT_ENABLE_HIGHDPI_SCALING", "QT_AUTO_SCREEN_SCALE_FACTOR"})
        environment.remove(QString::fromLatin1(scaling));
    // Set after the removals above, so an inherited factor cannot replace the one asked for.
    if (scale != 1)
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    // A desktop session has a private runtime folder; without one Qt says so on stderr.
    if (!environment.contains(QStringLiteral("XDG_RUNTIME_DIR"))) {
        // Static, because a local folder would be deleted on return while the program still uses
        // it.
        static const QTemporaryDir runtimeDir;
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
    }
    giveProgramSanitizerSettings(environment);
    // The process takes a copy, so changes to the environment must come before this.
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setChildProcessModifier(dieWithParent);
    process.start(program, arguments);
}
