#pragma once

class QFont;

/* Gives the application what the desktop shows of it: the embedded Japanese
   face, registered before any text is laid out and made the default font's
   Japanese, the window icon and the name of its desktop entry. Safe to call
   more than once. */
void SetUpDesktop();

/* The font as the system resolves it for Latin text, with the embedded face
   for the Japanese characters that face lacks. */
QFont WithJapaneseFace(const QFont &font);
