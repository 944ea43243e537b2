#pragma once

#include <QImage>
#include <QLabel>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>

#ifdef __EMSCRIPTEN__
#include "platform/animationframes_web.h"
#endif

class QPainter;

// The window's controls: an image with a picture and a press event, a label
// that sizes itself to its caption, and a repeating timer. Their events run
// guarded, so an error in a handler shows the error box and the loop goes on.

class TImage : public QWidget
{
    Q_OBJECT

public:
    using MouseDownEvent = std::function<void(QObject *Sender, Qt::MouseButton Button,
                                              Qt::KeyboardModifiers Shift, int X, int Y)>;

    explicit TImage(QWidget *parent);

    /* The picture as last drawn; a frame still to be rendered is rendered first. */
    const QImage &picture() const;
    void setPicture(const QImage &picture);
    /* Copies bitmap one to one over the picture at (0, 0); the first draw makes the
       picture, which shares the bitmap's pixels until one of them changes. */
    void draw(const QImage &bitmap);
    /* Draws the bitmap OnRender fills in, as draw does, but renders it only when the
       picture is next looked at: the screen looks at most once per refresh, so of a run
       of such draws between two frames only the last is rendered. A press renders the
       frame before it is handled. */
    void drawRendered();

    /* The screen is ready for its next frame: paints the newest picture if the screen
       has not shown it yet. The pacing calls it; tests call it in place of the screen. */
    void frameDue();

    MouseDownEvent OnMouseDown;
    // Fills in and returns the bitmap drawRendered asks for. Set once; it reads only
    // what stays unchanged until the picture is next looked at.
    std::function<const QImage &()> OnRender;
    // The window went to another screen, or its screen to another scale: the device
    // pixel ratio may have changed.
    std::function<void(QObject *Sender)> OnScreenChange;
    // How the pacing waits when a new picture comes less than a refresh period after
    // the last frame: frameDue is to be called after the milliseconds given. Unset, a
    // precise timer waits: Qt's update requests pace worse, a fixed 5 ms on X11 and
    // about 40 frames a second where a 60 Hz Wayland compositor takes 60 from the timer.
    std::function<void(int milliseconds)> WaitForRefresh;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void renderPending() const;
    void copyIn(const QImage &bitmap) const;
    bool holds(const QImage &bitmap) const;
    void schedulePaint();
    void requestPaint();
    void waitForRefresh(int milliseconds);
    double refreshPeriodMs() const;
    double msSinceFrameDue(std::uint32_t now) const;
    void setFrameDue(std::uint32_t ms, double fraction);
    const QImage &screenFrame();
    bool convertIntoStore(QPainter &painter) const;

    // Rendering a pending frame changes what picture() returns, not what it means.
    mutable QImage m_picture;
    mutable bool m_renderPending = false;
    QImage m_screenFrame;
    // At most one new frame per refresh, due a whole number of refresh periods after
    // the first of a run, on the millisecond clock: whole milliseconds and a fraction.
    std::uint32_t m_frameDueMs = 0;
    double m_frameDueFraction = 0;
    bool m_framesShown = false;
    bool m_newFrame = false;
    bool m_paintRequested = false;
    bool m_waitingForRefresh = false;
    QTimer m_refreshTimer;
};

class TLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TLabel(QWidget *parent);

    QString caption() const { return text(); }
    void setCaption(const QString &caption);
};

class TTimer : public QObject
{
    Q_OBJECT

public:
    using TimerEvent = std::function<void(QObject *Sender)>;

    explicit TTimer(QObject *owner);

    int interval() const { return m_timer.interval(); }
    void setInterval(int milliseconds);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    /* Whether ticks are being delivered right now. */
    bool isTicking() const { return m_timer.isActive(); }

    /* Delivers one tick, then rests if the owner has nothing left to show. */
    void tick();
    /* Before anything can change what the ticks show: delivers the tick a timer that
       never rested would just have delivered, goes on ticking, and delivers the next
       tick as soon as the event loop is back, not an interval later. */
    void wake();

    TimerEvent OnTimer;
    // Asked after each tick; while it holds, no tick could change the screen.
    std::function<bool()> CanRest;

private:
#ifdef __EMSCRIPTEN__
    // In a browser the ticks come with its animation frames.
    using TickTimer = AnimationFrameTimer;
#else
    using TickTimer = QTimer;
#endif
    TickTimer m_timer;
    // The first tick after a wake, so what the waking press changes shows at once.
    QTimer m_tickAfterWake;
    bool m_enabled = false;
};
