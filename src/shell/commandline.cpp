/*
 * Walks the arguments before Qt sees them and settles whether the program ends here. Each is tried
 * as a request for help or version, then against the tables of Qt's options, and the first that
 * fits neither is refused. QtOptionValue reads the line by the same table of options that take a
 * value, so a value is not mistaken for an option there either.
 */
#include "shell/commandline.h"

#include "platform/console.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {
constexpr int WrongCommandLine = 2;

const char *const Usage =
    "Usage: fretlark [options]\n"
    "Learn where every note lies on the neck of a four-string bass.\n"
    "\n"
    "Options:\n"
    "  -h, --help     Print this help and exit.\n"
    "  -v, --version  Print the version and exit.\n"
    "\n"
    "Qt's own options, such as -platform NAME, -display DISPLAY and -style STYLE,\n"
    "are taken as well. See fretlark(1).\n";

// What QGuiApplication, QApplication and Qt's xcb platform take out of the
// arguments themselves; Qt reads "--name" as "-name".
constexpr std::string_view QtOptionsWithValue[] = {
    "-platform", "-platformpluginpath", "-platformtheme", "-plugin",
    "-qwindowgeometry", "-geometry", "-qwindowtitle", "-title", "-qwindowicon", "-icon",
    "-session", "-style", "-stylesheet", "-display", "-name", "-visual",
};
constexpr std::string_view QtFlags[] = {"-reverse", "-testability", "-widgetcount", "-nograb", "-dograb"};
constexpr std::string_view QtOptionsWithJoinedValue[] = {"-style=", "-stylesheet=", "-qmljsdebugger="};

std::string_view asQtOption(std::string_view argument)
{
    // "--platform" becomes "-platform"; a bare "--" becomes "-", which no table holds, so it is
    // refused.
    return argument.starts_with("--") ? argument.substr(1) : argument;
}

bool takesValue(std::string_view option)
{
    return std::ranges::find(QtOptionsWithValue, option) != std::end(QtOptionsWithValue);
}

bool isQtOptionAlone(std::string_view option)
{
    return std::ranges::find(QtFlags, option) != std::end(QtFlags)
        || std::ranges::any_of(QtOptionsWithJoinedValue, [option](std::string_view prefix) {
               // "-style=fusion" carries its value within itself, so no following argument is
               // skipped.
               return option.starts_with(prefix);
           });
}

int refuse(const char *problem, std::string_view argument)
{
    Platform::ReachLaunchingConsole();
    std::fprintf(stderr, "fretlark: %s '%.*s'\n%s", problem, static_cast<int>(argument.size()), argument.data(), Usage);
    return WrongCommandLine;
}

/* 0 once the text is written, 1 when stdout would not take it (a closed pipe, a full disk). */
int answer(const char *text)
{
    Platform::ReachLaunchingConsole();
    // Flushed here because stdout may be buffered: a full disk can show only when the bytes leave,
    // after fputs has succeeded.
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
        std::perror("fretlark: cannot write the answer");
        return 1;
    }
    return 0;
}
} // namespace

std::optional<int> AnswerCommandLine(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-h" || argument == "--help")
            return answer(Usage);
        if (argument == "-v" || argument == "--version")
            return answer("fretlark " FRETLARK_VERSION "\n");
        const std::string_view option = asQtOption(argument);
        if (takesValue(option)) {
            // Steps over the value, so in "-title --help" the second word is a title and prints no
            // help. With "-title" last, i reaches argc and the option is refused.
            if (++i == argc)
                return refuse("missing value after", argument);
        } else if (!isQtOptionAlone(option)) {
            return refuse(argument.starts_with('-') ? "unknown option" : "unexpected argument", argument);
        }
    }
    return std::nullopt;
}

const char *QtOptionValue(int argc, char *argv[], std::string_view name)
{
    // Stops before the last argument, which has nothing after it to return.
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view option = asQtOption(argv[i]);
        // The name comes without its dash: "platform" matches both "-platform xcb" and "--platform
        // xcb", and gives "xcb".
        if (option.starts_with('-') && option.substr(1) == name)
            return argv[i + 1];
        if (takesValue(option))
            ++i;
    }
    return nullptr;
}
