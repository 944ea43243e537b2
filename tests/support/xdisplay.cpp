/*
 * Wraps one Xlib connection: windows are found by walking the tree from the root, read through
 * properties and images, and driven by synthetic input. The connection may fail to open, so isOpen
 * has to be true before the other calls are used. Failed requests show up as zero, null or empty
 * results, because the error handler set in the constructor swallows X errors. For change events,
 * call watch or watchNewWindows first and then waitForEvents, which relies on the event number
 * that watch stores.
 */
#include "xdisplay.h"

#include <algorithm>
#include <cstring>

// Xlib last: its macros (Bool, Status, None, ...) would clash with Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>

XDisplay::XDisplay(const QByteArray &name)
    : m_display(XOpenDisplay(name.isEmpty() ? nullptr : name.constData()))
{
    // A window that vanishes mid-request must fail a check, not end the process in Xlib.
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
}

XDisplay::~XDisplay()
{
    if (m_display)
        XCloseDisplay(m_display);
}

bool XDisplay::hasXTest() const
{
    int event, error, major, minor;
    return XTestQueryExtension(m_display, &event, &error, &major, &minor);
}

unsigned long XDisplay::atom(const char *name) const
{
    // False asks the server to create the atom if it does not exist yet, so a name no client has
    // used still gets a number.
    return XInternAtom(m_display, name, False);
}

QString XDisplay::title(WindowId window) const
{
    for (const char *property : {"_NET_WM_NAME", "WM_NAME"}) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char *data = nullptr;
        // The length is counted in 32-bit units, so 1024 allows 4096 bytes. A property that is not
        // set still returns Success but leaves data null, and then the next name is tried.
        if (XGetWindowProperty(m_display, window, atom(property), 0, 1024, False, AnyPropertyType, &type,
                               &format, &count, &remaining, &data) != Success || !data)
            continue;
        const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(count));
        XFree(data);
        // Only format 8 holds bytes, where count is the length of the text. The buffer is already
        // freed here, as text has its own copy.
        if (format == 8 && !text.isEmpty())
            return text;
    }
    return {};
}

qint64 XDisplay::pidOf(WindowId window) const
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(m_display, window, atom("_NET_WM_PID"), 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &remaining, &data) != Success || !data)
        return -1;
    // Xlib hands out format 32 items as longs, even where a long has 64 bits, so the value is read
    // as an unsigned long. The -1 for a missing value cannot match a wanted pid, which is 0 or
    // more.
    const qint64 pid = count == 1 && format == 32 ? qint64(*reinterpret_cast<unsigned long *>(data)) : -1;
    XFree(data);
    return pid;
}

XDisplay::WindowId XDisplay::findWindow(const QString &title, qint64 pid) const
{
    return findBelow(DefaultRootWindow(m_display), title, pid);
}

XDisplay::WindowId XDisplay::findWindowOf(qint64 pid) const
{
    // The null title means any title; findBelow tells it from an empty one, which would match only
    // untitled windows.
    return findBelow(DefaultRootWindow(m_display), QString(), pid);
}

XDisplay::WindowId XDisplay::findBelow(WindowId parent, const QString &wanted, qint64 pid) const
{
    // Searches depth first, because a window manager may put the program's window inside a frame
    // of its own. The parent itself is not tested. A window that has vanished gives no tree and so
    // no match.
    Window root = 0, parentOfParent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(m_display, parent, &root, &parentOfParent, &children, &count))
        return 0;
    WindowId found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        // The viewable test comes first and spares hidden windows the title and pid requests. A
        // window that fails any test is still searched for a match below it.
        if (isViewable(children[i]) && (wanted.isNull() || title(children[i]) == wanted)
            && (pid < 0 || pidOf(children[i]) == pid))
            found = children[i];
        else
            found = findBelow(children[i], wanted, pid);
    }
    if (children)
        XFree(children);
    return found;
}

bool XDisplay::isViewable(WindowId window) const
{
    XWindowAttributes attributes;
    // IsViewable also needs every ancestor to be mapped, so a mapped window inside a hidden frame
    // does not count.
    return XGetWindowAttributes(m_display, window, &attributes) && attributes.map_state == IsViewable;
}

QSize XDisplay::size(WindowId window) const
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(m_display, window, &attributes))
        return {};
    return {attributes.width, attributes.height};
}

QImage XDisplay::grab(WindowId window, QRect area) const
{
    XWindowAttributes attributes;
    // XGetImage fails on a window that is not viewable, and likewise on an area that reaches
    // outside it, so both are turned away before the request.
    if (!XGetWindowAttributes(m_display, window, &attributes) || attributes.map_state != IsViewable)
        return {};
    const QRect whole(0, 0, attributes.width, attributes.height);
    if (area.isNull())
        area = whole;
    if (!whole.contains(area))
        return {};
    XImage *image = XGetImage(m_display, window, area.x(), area.y(), unsigned(area.width()), unsigned(area.height()),
                              AllPlanes, ZPixmap);
    // The window can still go away or be hidden after the checks above, so the image itself may be
    // missing.
    if (!image)
        return {};
    QImage result(image->width, image->height, QImage::Format_RGB32);
    // A 24-bit visual's pixels are already QImage's: copied a line at a time.
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst
            && image->red_mask == 0xff0000 && image->green_mask == 0xff00 && image->blue_mask == 0xff;
    for (int y = 0; y < image->height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        if (direct) {
            // The two images may pad their lines differently, so each line is found by its own
            // stride and only width * 4 bytes are copied.
            std::memcpy(line, image->data + qsizetype(y) * image->bytes_per_line, size_t(image->width) * 4);
            // The fourth byte of an X pixel carries no colour, while Format_RGB32 expects 0xff
            // there.
            for (int x = 0; x < image->width; ++x)
                line[x] |= 0xff000000u;
            continue;
        }
        // Scales a channel of any width to 0..255. With the 5-bit mask 0xf800 the shift is 11, so
        // 31 becomes 255 and 16 becomes 16 * 255 / 31 = 131.
        const auto channel = [](unsigned long pixel, unsigned long mask) {
            const int shift = __builtin_ctzl(mask);
            return int(((pixel & mask) >> shift) * 255 / (mask >> shift));
        };
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            line[x] = qRgb(channel(pixel, image->red_mask), channel(pixel, image->green_mask),
                           channel(pixel, image->blue_mask));
        }
    }
    XDestroyImage(image);
    return result;
}

void XDisplay::click(WindowId window, QPoint at, unsigned button)
{
    int rootX = 0, rootY = 0;
    Window child = 0;
    // XTest moves the real pointer in root coordinates, so the point is translated first. The
    // press goes to whatever window lies on top there, so the target must not be covered.
    XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), at.x(), at.y(), &rootX, &rootY, &child);
    XTestFakeMotionEvent(m_display, -1, rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(m_display, button, True, CurrentTime);
    XTestFakeButtonEvent(m_display, button, False, CurrentTime);
    // Returns once the server has handled the input; the program may not have reacted yet.
    XSync(m_display, False);
}

void XDisplay::unmap(WindowId window)
{
    XUnmapWindow(m_display, window);
    XSync(m_display, False);
}

void XDisplay::map(WindowId window)
{
    XMapWindow(m_display, window);
    XSync(m_display, False);
}

void XDisplay::resize(WindowId window, QSize size)
{
    XResizeWindow(m_display, window, unsigned(size.width()), unsigned(size.height()));
    XSync(m_display, False);
}

bool XDisplay::acceptsDeleteWindow(WindowId window) const
{
    Atom *protocols = nullptr;
    int count = 0;
    // A window that never set the property lists no protocols and so does not accept.
    if (!XGetWMProtocols(m_display, window, &protocols, &count))
        return false;
    const Atom deleteWindow = atom("WM_DELETE_WINDOW");
    const bool accepts = std::find(protocols, protocols + count, deleteWindow) != protocols + count;
    XFree(protocols);
    return accepts;
}

bool XDisplay::requestClose(WindowId window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom("WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(atom("WM_DELETE_WINDOW"));
    event.xclient.data.l[1] = CurrentTime;
    // With no event mask the message goes to the client that created the window. A true result
    // says only that it was sent, not that the window will close.
    const bool sent = XSendEvent(m_display, window, False, NoEventMask, &event) != 0;
    XSync(m_display, False);
    return sent;
}

bool XDisplay::watch(WindowId window)
{
    int event = 0, error = 0;
    if (!XDamageQueryExtension(m_display, &event, &error))
        return false;
    // Extension event numbers are assigned by the server, so the number is worked out here. Until
    // then it is -1, which no event has.
    m_damageNotify = event + XDamageNotify;
    // NonEmpty reports once when damage starts and then stays quiet until waitForEvents subtracts
    // it.
    XDamageCreate(m_display, window, XDamageReportNonEmpty);
    XFlush(m_display);
    return true;
}

void XDisplay::watchNewWindows()
{
    XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
    XFlush(m_display);
}

bool XDisplay::waitForEvents(int ms)
{
    // Events may already sit in Xlib's own queue, where poll on the socket would not see them.
    // Data that holds no event also gives false, which can be before ms have passed.
    if (!XPending(m_display)) {
        pollfd connection{ConnectionNumber(m_display), POLLIN, 0};
        if (poll(&connection, 1, ms) <= 0 || !XPending(m_display))
            return false;
    }
    // Draining the queue lets one true stand for many changes. The XPending that finds it empty
    // also flushes the subtract requests made in the loop.
    while (XPending(m_display)) {
        XEvent event;
        XNextEvent(m_display, &event);
        // Taking the damage re-arms the report for the next change.
        if (event.type == m_damageNotify)
            XDamageSubtract(m_display, reinterpret_cast<XDamageNotifyEvent &>(event).damage, None, None);
    }
    return true;
}
