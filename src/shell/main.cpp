#include "shell/startup.h"
#include "shell/waylandbuffers.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    UseSharedMemoryOnWayland();
    QApplication app(argc, argv);
    return RunFretlark();
}
