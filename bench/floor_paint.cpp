#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <cstdio>

// A window of the program's size that paints once and then only waits: the
// floor for start-up time, peak memory and idle cost. It fills a colour the
// program never shows, so its first paint can be seen from outside.

namespace {
class PaintOnce : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), QColor(0x12, 0x34, 0x56));
        if (!m_told && screen()) {
            // The refresh rate the program paces its repaints to on this display.
            std::printf("refresh_rate %g\n", screen()->refreshRate());
            std::fflush(stdout);
            m_told = true;
        }
    }

private:
    bool m_told = false;
};
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    PaintOnce window;
    window.setWindowTitle(QStringLiteral("floor_paint"));
    window.resize(697, 252);
    // Clear of the program's window and of the timer floor's, so all are seen whole.
    window.move(0, 640);
    window.setAttribute(Qt::WA_OpaquePaintEvent);
    window.show();
    return QApplication::exec();
}
