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

    const QImage &picture() const { return m_picture; }
    void setPicture(const QImage &picture);
    /* Copies bitmap one to one over the picture at (0, 0); the first draw makes the picture. */
    void draw(const QImage &bitmap);

    MouseDownEvent OnMouseDown;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void schedulePaint();
    const QImage &screenFrame();

    QImage m_picture;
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
