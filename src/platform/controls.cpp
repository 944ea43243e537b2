#include "platform/controls.h"

#include "platform/errorbox.h"
#include "platform/mmsystem.h"
#include "platform/screenpixels.h"

#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QScreen>

#include <cmath>
#include <cstring>
#include <utility>

#ifdef FRETLARK_PLANTED_FAULT
#include "plantedfault.h"
#endif

TImage::TImage(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_refreshTimer, &QTimer::timeout, this, &TImage::frameDue);
}

const QImage &TImage::picture() const
{
    renderPending();
    return m_picture;
}

void TImage::renderPending() const
{
    if (std::exchange(m_renderPending, false))
        copyIn(OnRender());
}

void TImage::setPicture(const QImage &picture)
{
    m_renderPending = false;
    m_picture = picture;
    update();
}

void TImage::draw(const QImage &bitmap)
{
    const bool wasPending = std::exchange(m_renderPending, false);
    if (!wasPending && holds(bitmap))
        return; // nothing new to show, so nothing to paint
    copyIn(bitmap);
    schedulePaint();
}

void TImage::drawRendered()
{
    m_renderPending = static_cast<bool>(OnRender);
    schedulePaint();
}

void TImage::copyIn(const QImage &bitmap) const
{
    // The picture takes the bitmap's device pixels and ratio: at ratio 1 its own
    // size, and anew whenever the boards follow the window to another screen. A
    // new picture shares the bitmap's pixels, as QImage shares them on assignment:
    // the first frame copies nothing, and a change to the bitmap copies them first.
    if (m_picture.isNull() || m_picture.size() != bitmap.size()
        || m_picture.devicePixelRatio() != bitmap.devicePixelRatio()) {
        m_picture = bitmap;
        return;
    }
    // Pixels still shared with a bitmap are not written through: the picture gets its own.
    if (!m_picture.isDetached()) {
        m_picture = QImage(bitmap.size(), bitmap.format());
        m_picture.setDevicePixelRatio(bitmap.devicePixelRatio());
    }
    const int rows = std::min(bitmap.height(), m_picture.height());
    const auto rowBytes = static_cast<std::size_t>(
        std::min(bitmap.bytesPerLine(), m_picture.bytesPerLine()));
    for (int row = 0; row < rows; ++row)
        std::memcpy(m_picture.scanLine(row), bitmap.constScanLine(row), rowBytes);
}

bool TImage::holds(const QImage &bitmap) const
{
    if (m_picture.isNull() || bitmap.format() != m_picture.format() || bitmap.size() != m_picture.size()
        || bitmap.devicePixelRatio() != m_picture.devicePixelRatio())
        return false;
    // Rows are compared up to the last pixel: the padding after it is not shown.
    const auto rowBytes = static_cast<std::size_t>(bitmap.width() * bitmap.depth() / 8);
    for (int row = 0; row < bitmap.height(); ++row)
        if (std::memcmp(m_picture.constScanLine(row), bitmap.constScanLine(row), rowBytes) != 0)
            return false;
    return true;
}

void TImage::schedulePaint()
{
    m_newFrame = true;
    if (m_paintRequested || m_waitingForRefresh)
        return; // the coming paint shows the latest picture
    const std::uint32_t now = Platform::timeGetTime();
    const double period = refreshPeriodMs();
    const double since = m_framesShown ? msSinceFrameDue(now) : period;
    if (since >= period) {
        // The screen has stood still for a refresh: the change shows at once, and the
        // frames after it are paced from here.
        setFrameDue(now, 0);
        requestPaint();
        return;
    }
    m_waitingForRefresh = true;
    waitForRefresh(static_cast<int>(std::ceil(period - since)));
}

void TImage::frameDue()
{
    m_waitingForRefresh = false;
    if (!m_newFrame)
        return;
    const std::uint32_t now = Platform::timeGetTime();
    const double period = refreshPeriodMs();
    setFrameDue(m_frameDueMs, m_frameDueFraction + period);
    // Far behind, after a stall: pace from now rather than catch up.
    if (msSinceFrameDue(now) >= period)
        setFrameDue(now, 0);
    requestPaint();
}

void TImage::requestPaint()
{
    m_paintRequested = true;
#ifdef __EMSCRIPTEN__
    // A browser's ticks come in its animation frames. Painted now, in the tick's
    // frame, Qt's wasm platform draws the picture in the next one; an update()
    // would be painted only in that next frame, and a tick there would find its
    // paint still pending: every other frame would show nothing new.
    repaint();
#else
    update();
#endif
}

void TImage::waitForRefresh(int milliseconds)
{
    if (WaitForRefresh)
        WaitForRefresh(milliseconds);
    else
        m_refreshTimer.start(milliseconds);
}

double TImage::refreshPeriodMs() const
{
#ifdef __EMSCRIPTEN__
    // A browser draws a page's paints at its next animation frame, one a frame:
    // that is the pacing, and a new picture asks for its paint at once.
    return 0;
#else
    const double refreshRate = screen() ? screen()->refreshRate() : 0;
    return 1000 / (refreshRate > 0 ? refreshRate : 60.0);
#endif
}

double TImage::msSinceFrameDue(std::uint32_t now) const
{
    // Unsigned, so a wrap of the clock still gives the true small difference.
    return static_cast<double>(std::uint32_t(now - m_frameDueMs)) - m_frameDueFraction;
}

void TImage::setFrameDue(std::uint32_t ms, double fraction)
{
    const double whole = std::floor(fraction);
    m_frameDueMs = ms + static_cast<std::uint32_t>(whole);
    m_frameDueFraction = fraction - whole;
    m_framesShown = true;
}

void TImage::paintEvent(QPaintEvent *)
{
    m_paintRequested = false;
    m_newFrame = false;
    QPainter painter(this);
    if (picture().isNull())
        painter.fillRect(rect(), palette().window());
    else if (!convertIntoStore(painter))
        painter.drawImage(0, 0, screenFrame());
#ifdef FRETLARK_PLANTED_FAULT
    PlantedFault::whilePainting(painter);
#endif
}

// Where the window's backing store is a 32-bit image that the picture covers
// pixel for pixel, the picture is converted straight into it: no frame-sized
// buffer between them, and one pass over the pixels instead of two. Writes only
// inside the area Qt is painting; anywhere else the painter draws screenFrame().
bool TImage::convertIntoStore(QPainter &painter) const
{
    QPaintEngine *engine = painter.paintEngine();
    if (m_picture.format() != QImage::Format_RGB888 || !engine || engine->type() != QPaintEngine::Raster)
        return false;
    QPaintDevice *device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return false;
    auto *store = static_cast<QImage *>(device);
    if (store->format() != QImage::Format_RGB32 && store->format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    const QTransform toDevice = painter.deviceTransform();
    const qreal ratio = m_picture.devicePixelRatio();
    const QPointF origin = toDevice.map(QPointF(0, 0));
    const QPoint offset = origin.toPoint();
    if (toDevice.type() > QTransform::TxScale || toDevice.m11() != ratio || toDevice.m22() != ratio
        || QPointF(offset) != origin)
        return false;
    const QRegion painted = engine->systemClip();
    if (painted.isEmpty())
        return false;
    for (const QRect &area : painted & QRect(offset, m_picture.size()) & store->rect()) {
        const int column = area.left() - offset.x();
        for (int y = area.top(); y <= area.bottom(); ++y)
            Platform::rgb888ToRgb32(m_picture.constScanLine(y - offset.y()) + 3 * column,
                                    reinterpret_cast<QRgb *>(store->scanLine(y)) + area.left(),
                                    static_cast<std::size_t>(area.width()));
    }
    return true;
}

// The picture in the screen's own pixel format. Converting here, on this
// thread, into one reused image is cheaper than the pooled conversion the
// painter would otherwise run for every frame.
const QImage &TImage::screenFrame()
{
    if (m_picture.format() != QImage::Format_RGB888)
        return m_picture;
    if (m_screenFrame.size() != m_picture.size())
        m_screenFrame = QImage(m_picture.size(), QImage::Format_RGB32);
    m_screenFrame.setDevicePixelRatio(m_picture.devicePixelRatio());
    const auto width = static_cast<std::size_t>(m_picture.width());
    for (int y = 0; y < m_picture.height(); ++y)
        Platform::rgb888ToRgb32(m_picture.constScanLine(y),
                                reinterpret_cast<QRgb *>(m_screenFrame.scanLine(y)), width);
    return m_screenFrame;
}

bool TImage::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // Qt tells every widget of a window that changed screens this way. From Qt 6.6
    // it also tells them when the ratio changes on the same screen, as when the
    // user picks another scale for it.
    bool ratioMayHaveChanged = event->type() == QEvent::ScreenChangeInternal;
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    ratioMayHaveChanged = ratioMayHaveChanged || event->type() == QEvent::DevicePixelRatioChange;
#endif
    if (ratioMayHaveChanged && OnScreenChange)
        Platform::RunGuarded([this] { OnScreenChange(this); });
    return handled;
}

// Qt sends the second press of a double click as a double-click event alone,
// which QWidget hands on to this handler: it toggles as a press.
void TImage::mousePressEvent(QMouseEvent *event)
{
    if (!OnMouseDown)
        return;
    renderPending(); // the handler may change what a pending frame is rendered from
    // Pixel coordinates: the cell under the pointer, also between device pixels.
    const int x = static_cast<int>(std::floor(event->position().x()));
    const int y = static_cast<int>(std::floor(event->position().y()));
    Platform::RunGuarded([&] { OnMouseDown(this, event->button(), event->modifiers(), x, y); });
}

TLabel::TLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

void TLabel::setCaption(const QString &caption)
{
    setText(caption);
    adjustSize();
}

TTimer::TTimer(QObject *owner) : QObject(owner)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &TickTimer::timeout, this, &TTimer::tick);
    m_tickAfterWake.setSingleShot(true);
    m_tickAfterWake.setInterval(0);
    connect(&m_tickAfterWake, &QTimer::timeout, this, &TTimer::tick);
}

void TTimer::setInterval(int milliseconds)
{
    m_timer.setInterval(milliseconds);
}

void TTimer::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (enabled) {
        m_timer.start();
    } else {
        m_timer.stop();
        m_tickAfterWake.stop();
    }
}

void TTimer::tick()
{
    if (OnTimer)
        Platform::RunGuarded([this] { OnTimer(this); });
    if (CanRest && CanRest())
        m_timer.stop();
}

void TTimer::wake()
{
    if (!m_enabled || m_timer.isActive())
        return;
    if (OnTimer)
        Platform::RunGuarded([this] { OnTimer(this); });
    m_timer.start();
    m_tickAfterWake.start();
}
