#include "floorwindow.h"

#include <QApplication>

// floor_paint with the program's two labels, at their places and sizes and with
// their first texts, in the faces a plain Qt window gets for them (the Japanese
// one from the system): the floor the program's start-up and peak memory are
// held to, and what a note name and the status line cost beyond floor_paint.

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    PaintOnceWindow window;
    addFloorLabel(window, {80, 198}, 30, QStringLiteral("Eb"));
    addFloorLabel(window, {384, 208}, 20, QString::fromUtf8("残り: 4, 間違い: 0"));
    showFloor(window, "floor_labels", {720, 0});
    return QApplication::exec();
}
