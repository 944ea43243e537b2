#include "floorwindow.h"

#include <QApplication>
#include <QFont>
#include <QLabel>

// floor_paint with the program's two labels, in its fonts and with its first
// texts: what showing a note name and the Japanese status line costs at
// start-up and in memory, before any board. Not one of the targets' floors;
// it tells how much of the program's distance to floor_paint is text.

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
