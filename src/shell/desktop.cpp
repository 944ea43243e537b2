#include "shell/desktop.h"

#include "shell/pngresource.h"

#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace {
const char *const FallbackFontPath = ":/assets/fonts/FretlarkFallbackJP-Regular.otf";
const char *const DesktopEntryName = "org.fretlark.Fretlark";
const char *const IconPathPattern = ":/packaging/icons/hicolor/%1x%1/apps/org.fretlark.Fretlark.png";
// The sizes taskbars and window switchers draw. Launchers and docks take the
// desktop entry's icon from the theme, which also has a 256-pixel one.
constexpr int WindowIconSizes[] = {16, 32, 48, 64, 128};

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

/* The family the system draws a requested family in. Asked once per family:
   each answer runs the system's whole substitution and fallback search, and
   the answer is the same at every size. */
QString systemFamily(const QFont &font)
{
    static QHash<QString, QString> resolved;
    const auto known = resolved.constFind(font.family());
    if (known != resolved.cend())
        return *known;
    return *resolved.insert(font.family(), QFontInfo(font).family());
}

QIcon windowIcon()
{
    QIcon icon;
    for (const int size : WindowIconSizes)
        icon.addPixmap(QPixmap::fromImage(ReadPngResource(QString::fromLatin1(IconPathPattern).arg(size))));
    return icon;
}

// Decoding the icon and handing it to the window system takes about as long as
// drawing the first board, and no one looks at the icon first. A window shown
// but not painted (mapped on another workspace, or covered) still gets it soon
// after it is shown, for its taskbar button.
class IconAfterFirstPaint : public QObject
{
public:
    static constexpr int UnpaintedDelayMs = 100;

    explicit IconAfterFirstPaint(QWidget &window) : QObject(&window) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            // Queued, so it runs once this paint has been flushed to the screen.
            QMetaObject::invokeMethod(this, &IconAfterFirstPaint::giveIcon, Qt::QueuedConnection);
        else if (event->type() == QEvent::Show)
            QTimer::singleShot(UnpaintedDelayMs, this, &IconAfterFirstPaint::giveIcon);
        return false;
    }

private:
    void giveIcon()
    {
        if (m_given)
            return;
        m_given = true;
        parent()->removeEventFilter(this);
        QGuiApplication::setWindowIcon(windowIcon());
        deleteLater();
    }

    bool m_given = false;
};
} // namespace

QFont WithJapaneseFace(const QFont &font)
{
    if (japaneseFamily().isEmpty())
        return font;
    QFont withFace = font;
    // The family the system picks for the font comes first, so Latin text keeps it.
    withFace.setFamilies({systemFamily(font), japaneseFamily()});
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
}

void SetIconAfterFirstPaint(QWidget &window)
{
    new IconAfterFirstPaint(window);
}
