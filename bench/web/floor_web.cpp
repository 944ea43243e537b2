#include "floorwindow.h"

#include <QApplication>
#include <QFontDatabase>

// The page the web build is held to: a bare Qt for WebAssembly program, built
// as the program is, filling the page as the program does, that paints a
// colour the program never shows and the program's two labels at their places
// and sizes with their first texts, the Japanese in the program's embedded
// face (a page has no system face for it).

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int face = QFontDatabase::addApplicationFont(QStringLiteral(":/assets/fonts/FretlarkFallbackJP-Regular.otf"));
    const QString japanese = QFontDatabase::applicationFontFamilies(face).value(0);
    PaintOnceWindow window;
    addFloorLabel(window, {80, 198}, 30, QStringLiteral("Eb"), japanese);
    addFloorLabel(window, {384, 208}, 20, QString::fromUtf8("残り: 4, 間違い: 0"), japanese);
    window.setWindowTitle(QStringLiteral("floor_web"));
    window.resize(697, 252);
    window.showFullScreen();
    return QApplication::exec();
}
