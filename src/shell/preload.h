#pragma once

#include <QImage>

/* Begins, on a second thread, the start-up work that needs no display, so that
   it is done while the main thread connects to the display server: reading the
   system's font configuration and decoding the fretboard texture. Called once,
   first thing in main. The thread ends before the window is created. */
void BeginPreloading();

/* Once the application exists: draws the board without marks from that texture,
   at the primary screen's device pixel ratio, on a second thread while the main
   thread sets up the window's fonts and controls. Called once, right after the
   application is made; does nothing if preloading never began. */
void PreloadBoard();

/* The fretboard texture as the boards take it. Waits for the preloading thread
   if it is still decoding, or decodes here if preloading never began (as in the
   tests). Throws if the texture cannot be read. */
QImage PreloadedTexture();

/* What PreloadBoard drew, once it is done: the board without marks. A null image
   if none was drawn, or if the texture could not be read. */
QImage PreloadedBoard();
