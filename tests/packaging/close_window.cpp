#include "xdisplay.h"

#include <cstdio>
#include <cstdlib>

// Closes an X window as a window manager's close button does: a
// WM_DELETE_WINDOW message, which the program answers by closing itself.
// Destroying the window or killing the client would skip that path.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s WINDOW-ID\n", argv[0]);
        return 2;
    }
    XDisplay display;
    if (!display.isOpen()) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    const XDisplay::WindowId window = std::strtoul(argv[1], nullptr, 0);
    if (!display.acceptsDeleteWindow(window)) {
        std::fprintf(stderr, "window %s does not take WM_DELETE_WINDOW\n", argv[1]);
        return 1;
    }
    return display.requestClose(window) ? 0 : 1;
}
