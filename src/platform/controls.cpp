#include "platform/controls.h"

#include "platform/errorbox.h"
#include "platform/screenpixels.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <cmath>
#include <cstring>
#include <utility>

TImage::TImage(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_nextFrame.setSingleShot(true);
    m_nextFrame.setTimerType(Qt::PreciseTimer);
    connect(&m_nextFrame, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

const QImage &TImage::picture() const
{
    if (m_pendingRender)
        copyIn(std::exchange(m_pendingRender, nullptr)());
    return m_picture;
}

void TImage::setPicture(const QImage &picture)
{
    m_pendingRender = nullptr;
    m_picture = picture;
    update();
}

void TImage::draw(const QImage &bitmap)
{
    m_pendingRender = nullptr;
    copyIn(bitmap);
    schedulePaint();
}

void TImage::drawRendered(std::function<const QImage &()> render)
{
    m_pendingRender = std::move(render);
    schedulePaint();
}

void TImage::copyIn(const QImage &bitmap) const
{
    // The picture takes the bitmap's device pixels and ratio: at ratio 1 its own
    // size, and anew whenever the boards follow the window to another screen.
    if (m_picture.isNull() || m_picture.size() != bitmap.size()
        || m_picture.devicePixelRatio() != bitmap.devicePixelRatio()) {
        m_picture = QImage(bitmap.size(), bitmap.format());
        m_picture.setDevicePixelRatio(bitmap.devicePixelRatio());
    }
    const int rows = std::min(bitmap.height(), m_picture.height());
    const auto rowBytes = static_cast<std::size_t>(
        std::min(bitmap.bytesPerLine(), m_picture.bytesPerLine()));
    for (int row = 0; row < rows; ++row)
        std::memcpy(m_picture.scanLine(row), bitmap.constScanLine(row), rowBytes);
}

void TImage::schedulePaint()
{
    if (m_framePending)
        return; // the coming paint shows the latest picture
    m_framePending = true;
    const double refreshRate = screen() ? screen()->refreshRate() : 60.0;
    const auto frameNs = static_cast<qint64>(1e9 / (refreshRate > 0 ? refreshRate : 60.0));
    const qint64 waitNs = m_sinceLastFrame.isValid() ? frameNs - m_sinceLastFrame.nsecsElapsed() : 0;
    if (waitNs <= 0)
        update();
    else
        m_nextFrame.start(static_cast<int>((waitNs + 999'999) / 1'000'000));
}

void TImage::paintEvent(QPaintEvent *)
{
    m_nextFrame.stop();
    m_framePending = false;
    m_sinceLastFrame.start();
    QPainter painter(this);
    if (picture().isNull())
        painter.fillRect(rect(), palette().window());
    else
        painter.drawImage(0, 0, screenFrame());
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
    // Qt tells every widget of a window that changed screens this way.
    if (event->type() == QEvent::ScreenChangeInternal && OnScreenChange)
        Platform::RunGuarded([this] { OnScreenChange(this); });
    return handled;
}

// Qt sends the second press of a double click as a double-click event alone,
// which QWidget hands on to this handler: it toggles as a press.
void TImage::mousePressEvent(QMouseEvent *event)
{
    if (!OnMouseDown)
        return;
    picture(); // the handler may change what a pending frame is rendered from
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
    connect(&m_timer, &QTimer::timeout, this, &TTimer::tick);
}

void TTimer::setInterval(int milliseconds)
{
    m_timer.setInterval(milliseconds);
}

void TTimer::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (enabled)
        m_timer.start();
    else
        m_timer.stop();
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
}
