#include "shell/commandline.h"
#include "shell/startup.h"
#include "shell/waylandbuffers.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    if (const std::optional<int> status = AnswerCommandLine(argc, argv))
        return *status;
    // Start-up runs on this one thread, in this order: the Wayland choice may set
    // Qt's environment, which Qt reads as the application starts; then the window.
#ifndef _WIN32
    UseSharedMemoryOnWayland();
#endif
    const std::unique_ptr<QApplication> app = OpenApplication(argc, argv);
    return RunFretlark();
}
