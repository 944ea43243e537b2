#pragma once

namespace Platform {

/* Lets the command line's answers reach the console the program was started
   from. A Windows program with a window is given no standard output or error
   when started from a console, so there it writes to that console through
   handles of its own; output sent to a file or a pipe keeps going there.
   Nothing to do on other systems. */
void ReachLaunchingConsole();

} // namespace Platform
