#pragma once

// Processes a real-window test starts (Xvfb, the program): they die with the
// test, even when it is killed, and are ended by their own process id.

#include <QProcess>

#include <csignal>

#include <sys/prctl.h>

/* For QProcess::setChildProcessModifier. */
inline void dieWithParent()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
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
