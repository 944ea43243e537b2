#pragma once

#include <QImage>

#include <future>

/* Reads the system's font configuration and the fretboard texture and draws the
   board without marks from it, at the primary screen's device pixel ratio, on a
   second thread while the main thread sets up the window's fonts and controls. Made once the application exists; the
   thread touches no Qt object but its own images, and the destructor waits for
   it, so it has ended on every path out of start-up. */
class BoardPreloader
{
public:
    BoardPreloader();
    ~BoardPreloader();
    BoardPreloader(const BoardPreloader &) = delete;
    BoardPreloader &operator=(const BoardPreloader &) = delete;

    /* The texture, once the thread has read it; throws what reading it threw. */
    const QImage &texture();
    /* The board without marks, once drawn; a null image if there was no screen. */
    const QImage &board();

private:
    struct Drawn
    {
        QImage texture;
        QImage board;
    };
    const Drawn &drawn();

    std::future<Drawn> m_drawing;
    Drawn m_drawn;
};
