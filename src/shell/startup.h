#pragma once

/* Creates the main window, shows it and runs the event loop until it is closed.
   Returns the process's exit status: 0, or 1 when the window could not be created. */
int RunFretlark();
