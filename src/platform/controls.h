#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>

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
    /* Copies bitmap one to one over the picture at (0, 0); the first draw makes the picture. */
    void draw(const QImage &bitmap);
    /* Draws the bitmap that render fills in, as draw does, but renders it only when the
       picture is next looked at: the screen looks at most once per refresh, so of a run
       of such draws between two frames only the last is rendered. render must read only
       what stays unchanged until then; a press renders the frame before it is handled. */
    void drawRendered(std::function<const QImage &()> render);

    MouseDownEvent OnMouseDown;
    // The window went to another screen, which may have another device pixel ratio.
    std::function<void(QObject *Sender)> OnScreenChange;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void copyIn(const QImage &bitmap) const;
    void schedulePaint();
    const QImage &screenFrame();

    // Rendering a pending frame changes what picture() returns, not what it means.
    mutable QImage m_picture;
    mutable std::function<const QImage &()> m_pendingRender;
    QImage m_screenFrame;
    // The screen gets at most one new picture per refresh, however often it is drawn.
    QTimer m_nextFrame;
    QElapsedTimer m_sinceLastFrame;
    bool m_framePending = false;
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
       never rested would just have delivered, and goes on ticking. */
    void wake();

    TimerEvent OnTimer;
    // Asked after each tick; while it holds, no tick could change the screen.
    std::function<bool()> CanRest;

private:
    QTimer m_timer;
    bool m_enabled = false;
};
