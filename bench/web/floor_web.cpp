#include "floorwindow.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QLabel>

// The page the web build is held to: a bare Qt for WebAssembly program, built
// as the program is, filling the page as the program does, that paints a
// colour the program never shows and the program's two labels at their places
// and sizes with their first texts, the Japanese in the program's embedded
// face (a page has no system face for it).

namespace {
void addLabel(QWidget &window, QPoint position, int pixelHeight, const QString &text, const QString &japanese)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixelHeight);
    font.setFamilies({QStringLiteral("Tahoma"), japanese});
    auto *label = new QLabel(text, &window);
    label->setFont(font);
    label->move(position);
    label->adjustSize();
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int face = QFontDatabase::addApplicationFont(QStringLiteral(":/assets/fonts/FretlarkFallbackJP-Regular.otf"));
    const QString japanese = QFontDatabase::applicationFontFamilies(face).value(0);
    PaintOnceWindow window;
    addLabel(window, {80, 198}, 30, QStringLiteral("Eb"), japanese);
    addLabel(window, {384, 208}, 20, QString::fromUtf8("残り: 4, 間違い: 0"), japanese);
    window.setWindowTitle(QStringLiteral("floor_web"));
    window.resize(697, 252);
    window.showFullScreen();
    return QApplication::exec();
}
