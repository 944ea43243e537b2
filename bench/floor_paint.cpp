#include "floorwindow.h"

#include <QApplication>

// A window of the program's size that paints once and then only waits: the
// floor for start-up time, peak memory and idle cost.

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    PaintOnceWindow window;
    showFloor(window, "floor_paint", {0, 640});
    return QApplication::exec();
}
