#include "shell/desktop.h"

#include "shell/pngresource.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace {
const char *const FallbackFontPath = ":/assets/fonts/FretlarkFallbackJP-Regular.otf";
const char *const DesktopEntryName = "org.fretlark.Fretlark";
const char *const IconPathPattern = ":/packaging/icons/hicolor/%1x%1/apps/org.fretlark.Fretlark.png";
constexpr int IconSizes[] = {16, 32, 48, 64, 128, 256};

// Only where the system has no Japanese face of its own, and never named in a
// font's families: the system's faces serve wherever they are installed. Adding
// a font makes the database build itself anew, so it is not added needlessly.
void registerFallbackFont()
{
    static const bool registered = [] {
        if (!QFontDatabase::families(QFontDatabase::Japanese).isEmpty())
            return false;
        return QFontDatabase::addApplicationFont(QString::fromLatin1(FallbackFontPath)) != -1;
    }();
    Q_UNUSED(registered);
}

QIcon programIcon()
{
    QIcon icon;
    for (const int size : IconSizes)
        icon.addPixmap(QPixmap::fromImage(ReadPngResource(QString::fromLatin1(IconPathPattern).arg(size))));
    return icon;
}
} // namespace

void SetUpDesktop()
{
    registerFallbackFont();
    // Wayland compositors find the desktop entry, and with it the icon, by this name.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(DesktopEntryName));
    QGuiApplication::setWindowIcon(programIcon());
}
