#include "shell/desktop.h"

#include "shell/pngresource.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace {
const char *const FallbackFontPath = ":/assets/fonts/FretlarkFallbackJP-Regular.otf";
const char *const DesktopEntryName = "org.fretlark.Fretlark";
const char *const IconPathPattern = ":/packaging/icons/hicolor/%1x%1/apps/org.fretlark.Fretlark.png";
constexpr int IconSizes[] = {16, 32, 48, 64, 128, 256};

// The Japanese texts always come from the embedded face: it is cut from the
// family the system's CJK package installs, so the glyphs are the same, and the
// system's 19 MB collection is never opened. Registered before the font
// database is first filled, so the database is built once.
const QString &japaneseFamily()
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(FallbackFontPath));
        return id == -1 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
    }();
    return family;
}

QIcon programIcon()
{
    QIcon icon;
    for (const int size : IconSizes)
        icon.addPixmap(QPixmap::fromImage(ReadPngResource(QString::fromLatin1(IconPathPattern).arg(size))));
    return icon;
}
} // namespace

QFont WithJapaneseFace(const QFont &font)
{
    if (japaneseFamily().isEmpty())
        return font;
    QFont withFace = font;
    // The family the system picks for the font comes first, so Latin text keeps it.
    withFace.setFamilies({QFontInfo(font).family(), japaneseFamily()});
    return withFace;
}

void SetUpDesktop()
{
    // The default font serves text drawn on the boards, the solved banner among it.
    static const bool defaultFontSet = [] {
        QGuiApplication::setFont(WithJapaneseFace(QGuiApplication::font()));
        return true;
    }();
    Q_UNUSED(defaultFontSet);
    // Wayland compositors find the desktop entry, and with it the icon, by this name.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(DesktopEntryName));
    QGuiApplication::setWindowIcon(programIcon());
}
