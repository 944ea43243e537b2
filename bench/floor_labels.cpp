#include "floorwindow.h"

#include <QApplication>
#include <QFont>
#include <QLabel>

// floor_paint with the program's two labels, at their places and sizes and with
// their first texts, in the faces a plain Qt window gets for them (the Japanese
// one from the system): the floor the program's start-up and peak memory are
// held to, and what a note name and the status line cost beyond floor_paint.

namespace {
void addLabel(QWidget &window, QPoint position, int pixelHeight, const QString &text)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixelHeight);
    auto *label = new QLabel(text, &window);
    label->setFont(font);
    label->move(position);
    label->adjustSize();
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    PaintOnceWindow window;
    addLabel(window, {80, 198}, 30, QStringLiteral("Eb"));
    addLabel(window, {384, 208}, 20, QString::fromUtf8("残り: 4, 間違い: 0"));
    showFloor(window, "floor_labels", {720, 0});
    return QApplication::exec();
}
