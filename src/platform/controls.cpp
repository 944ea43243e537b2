#include "platform/controls.h"

#include "platform/errorbox.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <cstring>

TImage::TImage(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TImage::setPicture(const QImage &picture)
{
    m_picture = picture;
    update();
}

void TImage::draw(const QImage &bitmap)
{
    if (m_picture.isNull())
        m_picture = QImage(size(), bitmap.format());
    const int rows = std::min(bitmap.height(), m_picture.height());
    const auto rowBytes = static_cast<std::size_t>(
        std::min(bitmap.bytesPerLine(), m_picture.bytesPerLine()));
    for (int row = 0; row < rows; ++row)
        std::memcpy(m_picture.scanLine(row), bitmap.constScanLine(row), rowBytes);
    update();
}

void TImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_picture.isNull())
        painter.fillRect(rect(), palette().window());
    else
        painter.drawImage(0, 0, m_picture);
}

// Qt sends the second press of a double click as a double-click event alone,
// which QWidget hands on to this handler: it toggles as a press.
void TImage::mousePressEvent(QMouseEvent *event)
{
    if (!OnMouseDown)
        return;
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
}
