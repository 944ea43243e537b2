#include "shell/commandline.h"
#include "shell/startup.h"
#include "shell/waylandbuffers.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    if (const std::optional<int> status = AnswerCommandLine(argc, argv))
        return *status;
    // Qt reads the environment as the application starts.
    UseSharedMemoryOnWayland();
    const std::unique_ptr<QApplication> app = OpenApplication(argc, argv);
    return RunFretlark();
}
