#pragma once

#include <optional>
#include <string_view>

/* Answers the command line before any display is opened: --help and --version
   print to stdout, an unknown option or a stray argument prints the usage to
   stderr. Returns the exit status when the program ends here (0; 1 when the
   answer cannot be written; 2 for a wrong command line), or nothing when it
   goes on to open its window. Qt's own options pass untouched, for
   QApplication to take. */
std::optional<int> AnswerCommandLine(int argc, char *argv[]);

/* The value given to Qt's option -name (or --name) on this command line, or nullptr. */
const char *QtOptionValue(int argc, char *argv[], std::string_view name);
