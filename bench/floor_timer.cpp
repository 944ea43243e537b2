#include <QApplication>
#include <QTimer>
#include <QWidget>

// The least a window that ticks every millisecond can cost: the program's fade
// runs on such a timer, so its CPU is measured against this one's.

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("floor_timer"));
    window.resize(697, 252);
    // Below the program's window, which sits at the top left: nothing overlaps, nothing is hidden.
    window.move(0, 320);
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [] {});
    timer.start(1);
    window.show();
    return QApplication::exec();
}
