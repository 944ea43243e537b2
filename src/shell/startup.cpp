/*
 * Opens the application and runs the window, turning a failed start into an exit status.
 * OpenApplication prepares its failure text first, then lets its own message handler stand only
 * while QApplication is constructed. RunFretlark needs that application to exist already.
 */
#include "shell/startup.h"

#include "platform/errorbox.h"
#include "platform/launchstate.h"
#include "shell/commandline.h"
#include "shell/form1layout.h"
#include "trainer/Unit1.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
constexpr int NoWindow = 1;

QtMessageHandler qtMessageHandler = nullptr;
std::string noWindowMessage;

// Qt ends a start without a platform with qFatal, which aborts and dumps core.
void endWithoutWindow(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg) {
        qtMessageHandler(type, context, message);
        return;
    }
    std::fputs(noWindowMessage.c_str(), stderr);
    // Leaves without running destructors or exit handlers, since QApplication is still half
    // constructed; returning would let Qt go on to abort.
    std::_Exit(NoWindow);
}

std::string describeNoWindow(int argc, char *argv[])
{
    const auto environment = [](const char *name) -> std::string {
        const char *value = std::getenv(name);
        // A variable set to nothing counts as unset.
        return value && *value ? value : "";
    };
    const char *platformOption = QtOptionValue(argc, argv, "platform");
    // The command line wins: "-platform xcb" is the one reported even when QT_QPA_PLATFORM names
    // another.
    const std::string platform = platformOption ? platformOption : environment("QT_QPA_PLATFORM");
    const char *displayOption = QtOptionValue(argc, argv, "display");
    const std::string display = displayOption ? displayOption : environment("DISPLAY");
    const std::string waylandDisplay = environment("WAYLAND_DISPLAY");

    const std::string prefix = "fretlark: cannot open its window: ";
    if (!platform.empty()) {
        return prefix + "Qt's platform plugin \"" + platform + "\" could not start.\n"
            + "Name one that is installed and whose display is running, with -platform NAME"
              " (for example -platform xcb, or -platform wayland from the package qt6-wayland).\n";
    }
    if (display.empty() && waylandDisplay.empty()) {
        return prefix + "no display is set (neither DISPLAY nor WAYLAND_DISPLAY).\n"
            + "Run it from a desktop session, or name the display to use, for example: DISPLAY=:0 fretlark\n";
    }
    // With DISPLAY=:0 alone this reads "(DISPLAY :0, WAYLAND_DISPLAY unset)".
    const auto shown = [](const std::string &value) { return value.empty() ? std::string("unset") : value; };
    return prefix + "no Qt platform plugin could connect to the display (DISPLAY " + shown(display)
        + ", WAYLAND_DISPLAY " + shown(waylandDisplay) + ").\n"
        + "Check that the display server is running and lets you in, or name another with -platform NAME"
          " (for example -platform wayland, from the package qt6-wayland).\n";
}
} // namespace

std::unique_ptr<QApplication> OpenApplication(int &argc, char *argv[])
{
    // Composed before QApplication is constructed, which removes the options it takes from argc
    // and argv.
    noWindowMessage = describeNoWindow(argc, argv);
    qtMessageHandler = qInstallMessageHandler(endWithoutWindow);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(qtMessageHandler);
    return application;
}

int RunFretlark()
{
    std::unique_ptr<TForm1> Form1;
    // Form1 stays empty when CreateForm1 throws, as the assignment is then never reached. Being
    // local here, the window is destroyed before the application its caller holds.
    Platform::RunGuarded([&] { Form1 = CreateForm1(); });
    if (!Form1)
        return 1;
    Platform::ShowAsLaunched(*Form1);
    return QApplication::exec();
}
