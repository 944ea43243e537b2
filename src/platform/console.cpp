/*
 * Reopens whichever of stdout and stderr started without a handle on the parent process's console;
 * off Windows the function is empty.
 */
#include "platform/console.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>

namespace Platform {

void ReachLaunchingConsole()
{
    const bool hasOutput = GetStdHandle(STD_OUTPUT_HANDLE) != nullptr;
    const bool hasError = GetStdHandle(STD_ERROR_HANDLE) != nullptr;
    // Attaching fails when the parent has no console, and both streams then stay as they were.
    if ((hasOutput && hasError) || !AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    if (!hasOutput)
        std::freopen("CONOUT$", "w", stdout);
    if (!hasError)
        std::freopen("CONOUT$", "w", stderr);
}

} // namespace Platform
#else
namespace Platform {

void ReachLaunchingConsole() {}

} // namespace Platform
#endif
