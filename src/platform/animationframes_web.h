#pragma once

#include <QObject>
#include <QTimer>

/* A repeating timer that fires once per animation frame of the page, whatever
   its interval: a browser clamps short timers (a 1 ms one comes about every
   4 ms, unevenly) and draws only at its frames, so ticks between them show
   nothing. Where there are no animation frames (a suite run under node), it
   is an ordinary precise timer. Only what TTimer uses of QTimer. */
class AnimationFrameTimer : public QObject
{
    Q_OBJECT

public:
    AnimationFrameTimer();
    ~AnimationFrameTimer() override;

    void setTimerType(Qt::TimerType) {}
    void setInterval(int milliseconds);
    int interval() const;
    void start();
    void stop();
    bool isActive() const;

signals:
    void timeout();

private:
    static bool frameCallback(double time, void *timer);
    void requestFrame();

    QTimer m_fallback;
    bool m_framed = false;
    bool m_active = false;
    int m_frameRequest = 0;
};
