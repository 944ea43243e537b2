#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

// An X display as the real-window tests meet the program on it: windows found
// by title, seen through screenshots and driven through XTest. The Xlib types
// stay in the .cpp, so its macros never meet the tests' Qt headers.

struct _XDisplay;

class XDisplay
{
public:
    using WindowId = unsigned long;
    // X's pointer buttons, 1..9: these three, then the wheel and back and forward.
    static constexpr unsigned LeftButton = 1;
    static constexpr unsigned MiddleButton = 2;
    static constexpr unsigned RightButton = 3;

    /* Opens the display by name, or $DISPLAY when the name is empty. */
    explicit XDisplay(const QByteArray &name = {});
    ~XDisplay();
    XDisplay(const XDisplay &) = delete;
    XDisplay &operator=(const XDisplay &) = delete;

    bool isOpen() const { return m_display != nullptr; }
    bool hasXTest() const;

    /* The first viewable window with this title anywhere in the tree, of process pid unless pid < 0; or 0. */
    WindowId findWindow(const QString &title, qint64 pid = -1) const;
    /* The first viewable window of process pid, whatever its title; or 0. */
    WindowId findWindowOf(qint64 pid) const;
    bool isViewable(WindowId window) const;
    QSize size(WindowId window) const;
    /* The window's pixels, all or in an area, or a null image while they cannot be read. */
    QImage grab(WindowId window, QRect area = {}) const;

    /* A press and release of pointer button 1..9 at a point of the window. */
    void click(WindowId window, QPoint at, unsigned button);
    void unmap(WindowId window);
    void map(WindowId window);
    void resize(WindowId window, QSize size);
    bool acceptsDeleteWindow(WindowId window) const;
    /* What a window manager sends when the user clicks the close button; false if it could not be sent. */
    bool requestClose(WindowId window);

    /* From now on each change of the window's pixels wakes waitForEvents; false without
       the DAMAGE extension. */
    bool watch(WindowId window);
    /* Also wakes waitForEvents when a new top-level window appears or changes. */
    void watchNewWindows();
    /* Waits up to ms for X events and takes all that came; false if none came. */
    bool waitForEvents(int ms);

private:
    unsigned long atom(const char *name) const;
    /* The title a window manager would show: _NET_WM_NAME, else WM_NAME. */
    QString title(WindowId window) const;
    qint64 pidOf(WindowId window) const;
    WindowId findBelow(WindowId parent, const QString &title, qint64 pid) const;

    _XDisplay *m_display;
    int m_damageNotify = -1;
};
