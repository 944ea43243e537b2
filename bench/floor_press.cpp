#include "floorwindow.h"

#include <QApplication>

// A window of the program's size that repaints at once on every press, in the
// other of two colours: the floor for press-to-screen latency.

namespace {
class PressWindow : public QWidget
{
public:
    PressWindow() { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void mousePressEvent(QMouseEvent *) override
    {
        m_pressed = !m_pressed;
        update();
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), m_pressed ? QColor(0, 0, 255) : QColor(0x12, 0x34, 0x56));
    }

private:
    bool m_pressed = false;
};
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    PressWindow window;
    showFloor(window, "floor_press", {0, 320});
    return QApplication::exec();
}
