#include "floorwindow.h"

#include <QApplication>
#include <QTimer>

// The least a window that ticks every millisecond can cost: the program's fade
// runs on such a timer, so its CPU is measured against this one's.

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [] {});
    timer.start(1);
    showFloor(window, "floor_timer", {0, 320});
    return QApplication::exec();
}
