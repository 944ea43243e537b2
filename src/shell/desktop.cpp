#include "shell/desktop.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QString>

namespace {
const char *const FallbackFontPath = ":/assets/fonts/FretlarkFallbackJP-Regular.otf";
const char *const DesktopEntryName = "org.fretlark.Fretlark";
const char *const IconPathPattern = ":/packaging/icons/hicolor/%1x%1/apps/org.fretlark.Fretlark.png";
constexpr int IconSizes[] = {16, 32, 48, 64, 128, 256};

// Registered with the font database only, never named in a font's families:
// the platform's fallback list ranks a face that claims no language below the
// system's own Japanese faces, so those win wherever they are installed and
// this subset serves only where none is.
void registerFallbackFont()
{
    static const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(FallbackFontPath));
    Q_UNUSED(id);
}

QIcon programIcon()
{
    QIcon icon;
    for (const int size : IconSizes)
        icon.addFile(QString::fromLatin1(IconPathPattern).arg(size), QSize(size, size));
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
