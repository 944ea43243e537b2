#pragma once

#include <memory>

class QApplication;

/* Creates the application object for this command line. Where no window can
   be opened (no display set or reachable, no Qt platform plugin that starts),
   the program ends here with a message on stderr that says what is missing,
   and exit status 1, instead of Qt's abort. */
std::unique_ptr<QApplication> OpenApplication(int &argc, char *argv[]);

/* Creates the main window, shows it and runs the event loop until it is closed.
   Returns the process's exit status: 0, or 1 when the window could not be created. */
int RunFretlark();
