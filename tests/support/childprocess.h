#pragma once

// Processes a real-window test starts (Xvfb, the program): they die with the
// test, even when it is killed, and are ended by their own process id.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <csignal>

#include <sys/prctl.h>

/* For QProcess::setChildProcessModifier. */
inline void dieWithParent()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

/* What each of a running process's threads is doing, from /proc: its name, state
   and the kernel function it waits in. For a failure where the program runs on
   but shows nothing, so a stuck thread can be told from a slow one. */
inline QString threadsOf(const QProcess &process)
{
    if (process.state() != QProcess::Running)
        return QStringLiteral("(not running)");
    const QString tasks = QStringLiteral("/proc/%1/task").arg(process.processId());
    const auto readText = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).trimmed() : QString();
    };
    QStringList threads;
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString folder = tasks + QLatin1Char('/') + task;
        // The state follows the name in parentheses in stat.
        const QString stat = readText(folder + QStringLiteral("/stat"));
        const QString state = stat.mid(stat.lastIndexOf(QLatin1Char(')')) + 2, 1);
        threads << QStringLiteral("%1 %2 %3").arg(readText(folder + QStringLiteral("/comm")), state,
                                                  readText(folder + QStringLiteral("/wchan")));
    }
    return threads.join(QStringLiteral(", "));
}

/* The sanitizer settings a program the test starts runs with: the test's, and
   under AddressSanitizer the slow unwinder for the program alone. Its leaks are
   told from the toolkit's by the named frames in tests/lsan.supp, which the
   fast unwinder does not reach through libraries built without frame pointers;
   the test's own process keeps the fast one, several times cheaper per malloc. */
inline void giveProgramSanitizerSettings(QProcessEnvironment &environment)
{
    const QString name = QStringLiteral("ASAN_OPTIONS");
    const QString options = environment.value(name);
    if (!options.isEmpty() && !options.contains(QLatin1String("fast_unwind_on_malloc")))
        environment.insert(name, options + QLatin1String(":fast_unwind_on_malloc=0"));
}

inline void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}
