#include "platform/launchstate.h"

#include <QWidget>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace Platform {

void ShowAsLaunched(QWidget &window)
{
    // The show command WinMain was given is the launcher's wShowWindow, where it set one.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    const int command = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWDEFAULT;
    switch (command) {
    case SW_SHOWMAXIMIZED:
        window.showMaximized();
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
        window.showMinimized();
        break;
    default:
        window.show();
    }
}

} // namespace Platform
#else
namespace Platform {

void ShowAsLaunched(QWidget &window)
{
    window.show();
}

} // namespace Platform
#endif
