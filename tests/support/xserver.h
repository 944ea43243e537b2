#pragma once

#include <QByteArray>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>

// A private Xvfb on a display number it chooses itself, so parallel runs never collide.
class XServer
{
public:
    ~XServer() { stop(); }

    /* A screen of this many pixels, 24 bits deep. */
    bool start(QSize screen = {1280, 800});
    void stop();
    QByteArray display() const { return m_display; }
    QString log() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }

private:
    QProcess m_process;
    QByteArray m_display;
};

/* Starts a program on this display as a user would, at scale 1 unless told another
   (as QT_SCALE_FACTOR), with these arguments; it dies with the test. */
void startOnDisplay(QProcess &process, const QString &program, const QByteArray &display, double scale = 1,
                    const QStringList &arguments = {});
