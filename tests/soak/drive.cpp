#include "xplayer.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

// Plays the running program on $DISPLAY for scripts/memcheck: a few presses of
// every kind, one solved game, a last mark, each checked on the screen; then
// closes the window as its close button would and leaves the program to end.
// Usage: fretlark_drive PID [PRESSES]. FRETLARK_PATIENCE_MS bounds each wait.
int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PID [PRESSES]\n", argv[0]);
        return 2;
    }
    const qint64 pid = std::atoll(argv[1]);
    const int presses = argc > 2 ? std::atoi(argv[2]) : 12;
    bool ok = false;
    const int patienceMs = qEnvironmentVariableIntValue("FRETLARK_PATIENCE_MS", &ok);
    const std::chrono::milliseconds patience(ok && patienceMs > 0 ? patienceMs : 60'000);

    XDisplay display;
    if (!display.isOpen() || !display.hasXTest()) {
        std::fprintf(stderr, "FAIL: no X display with XTest\n");
        return 1;
    }
    // Start-up under a checker takes several times longer than the answers after it.
    XDisplay::WindowId window = 0;
    const auto deadline = std::chrono::steady_clock::now() + 3 * patience;
    while (!(window = display.findWindow(QStringLiteral("Fretlark"), pid))
           && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!window) {
        std::fprintf(stderr, "FAIL: process %lld shows no window titled Fretlark\n", pid);
        return 1;
    }

    Player player(display, window, patience, 20240611);
    ok = player.learnFreshBoard();
    for (int i = 0; ok && i < presses; ++i)
        ok = player.pressAtRandom();
    ok = ok && player.boardIsRight() && player.solveGame() && player.boardIsRight() && player.markFreshCell()
            && player.boardIsRight();
    if (!ok) {
        std::fprintf(stderr, "FAIL: %s\n", qPrintable(player.fault()));
        return 1;
    }
    if (!display.acceptsDeleteWindow(window)) {
        std::fprintf(stderr, "FAIL: the window does not take WM_DELETE_WINDOW\n");
        return 1;
    }
    display.requestClose(window);
    std::printf("%d presses, %d game(s) solved, the board right at every check; close requested\n", player.presses(),
                player.games());
    return 0;
}
