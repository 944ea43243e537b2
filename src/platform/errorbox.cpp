#include "platform/errorbox.h"

#include <QApplication>
#include <QFileInfo>
#include <QWidget>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {
// The system's own box, owned by the active window where Qt's windows platform
// made it; otherwise it holds off every window of this thread while it is open.
void showCriticalBox(const QString &title, const QString &message)
{
    QWidget *active = QApplication::activeWindow();
    const bool native = active && QGuiApplication::platformName() == QLatin1String("windows");
    const HWND owner = native ? reinterpret_cast<HWND>(active->winId()) : nullptr;
    MessageBoxW(owner, reinterpret_cast<const wchar_t *>(message.utf16()),
                reinterpret_cast<const wchar_t *>(title.utf16()),
                MB_OK | MB_ICONERROR | (owner ? 0 : MB_TASKMODAL));
}
} // namespace
#else
#include <QMessageBox>

namespace {
void showCriticalBox(const QString &title, const QString &message)
{
    QMessageBox::critical(QApplication::activeWindow(), title, message);
}
} // namespace
#endif

namespace Platform {

void ShowException(const QString &message)
{
    static bool boxOpen = false;
    if (boxOpen)
        return;
    boxOpen = true;
    // The box runs its own event loop: ticks and paints go on behind it.
    const QString programName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    showCriticalBox(programName, message);
    boxOpen = false;
}

} // namespace Platform
