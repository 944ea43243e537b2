#include "shell/commandline.h"
#include "shell/preload.h"
#include "shell/startup.h"
#include "shell/waylandbuffers.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    if (const std::optional<int> status = AnswerCommandLine(argc, argv))
        return *status;
    BeginPreloading();
#ifndef _WIN32
    UseSharedMemoryOnWayland();
#endif
    const std::unique_ptr<QApplication> app = OpenApplication(argc, argv);
    PreloadBoard();
    return RunFretlark();
}
