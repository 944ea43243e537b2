#pragma once

class QWidget;

namespace Platform {

/* Shows the main window as the program was launched to open it: on Windows
   maximized or minimized where its launcher asked so (a shortcut's "Run"
   setting, start /max or /min), which Qt's windows platform does not apply by
   itself; a normal window otherwise, and always on other systems. On Windows a
   second copy opens offset from the first, as Windows cascades new windows. */
void ShowAsLaunched(QWidget &window);

} // namespace Platform
