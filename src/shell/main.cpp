#include "shell/commandline.h"
#include "shell/startup.h"
#include "shell/waylandbuffers.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    if (const std::optional<int> status = AnswerCommandLine(argc, argv))
        return *status;
    // In this order: the Wayland choice may set Qt's environment, which Qt reads
    // as the application starts; the application sets the locale and makes the
    // first QObject, which fixes Qt's main thread. Only then, inside RunFretlark,
    // does a second thread start.
    UseSharedMemoryOnWayland();
    const std::unique_ptr<QApplication> app = OpenApplication(argc, argv);
    return RunFretlark();
}
