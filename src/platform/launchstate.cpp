#include "platform/launchstate.h"

#include <QWidget>

#ifdef _WIN32
#include <QGuiApplication>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

namespace {
struct OtherCopy
{
    HWND own;
    std::wstring className;
    std::wstring title;
    HWND found = nullptr;
};

BOOL CALLBACK findOtherCopy(HWND candidate, LPARAM search)
{
    auto &other = *reinterpret_cast<OtherCopy *>(search);
    DWORD process = 0;
    GetWindowThreadProcessId(candidate, &process);
    if (candidate == other.own || process == GetCurrentProcessId() || !IsWindowVisible(candidate)
        || IsIconic(candidate))
        return TRUE;
    wchar_t text[256] = {};
    GetClassNameW(candidate, text, 256);
    if (other.className != text)
        return TRUE;
    GetWindowTextW(candidate, text, 256);
    if (other.title != text)
        return TRUE;
    other.found = candidate; // the first in z-order: the copy most recently in front
    return FALSE;
}

// Qt centres every new window on its screen, so a second copy would open
// exactly on top of the first. Where another copy's window is shown, this one
// opens a caption's height below and right of it, as Windows cascades the
// windows it places itself, and back at the work area's corner where that
// would leave the screen.
void placeAfterOtherCopy(QWidget &window)
{
    if (QGuiApplication::platformName() != QLatin1String("windows"))
        return;
    OtherCopy other{reinterpret_cast<HWND>(window.winId()), {}, window.windowTitle().toStdWString()};
    wchar_t className[256] = {};
    GetClassNameW(other.own, className, 256);
    other.className = className;
    EnumWindows(findOtherCopy, reinterpret_cast<LPARAM>(&other));
    RECT first{}, own{};
    if (!other.found || !GetWindowRect(other.found, &first) || !GetWindowRect(other.own, &own))
        return;
    const int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYSIZEFRAME)
        + GetSystemMetrics(SM_CXPADDEDBORDER);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(other.found, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT &work = monitor.rcWork;
    LONG x = first.left + step, y = first.top + step;
    if (x + (own.right - own.left) > work.right || y + (own.bottom - own.top) > work.bottom) {
        x = work.left;
        y = work.top;
    }
    SetWindowPos(other.own, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
} // namespace

namespace Platform {

void ShowAsLaunched(QWidget &window)
{
    placeAfterOtherCopy(window);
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
