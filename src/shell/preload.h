#pragma once

#include <QImage>

/* Begins, on a second thread, the start-up work that needs no display, so that
   it is done while the main thread connects to the display server: reading the
   system's font configuration and decoding the fretboard texture. Called once,
   first thing in main. The thread ends before the window is created. */
void BeginPreloading();

/* The fretboard texture as the boards take it. Waits for the preloading thread
   if it is still decoding, or decodes here if preloading never began (as in the
   tests). Throws if the texture cannot be read. */
QImage PreloadedTexture();
