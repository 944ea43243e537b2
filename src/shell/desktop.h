#pragma once

class QFont;
class QWidget;

/* Gives the application what the desktop shows of it: the embedded Japanese
   face, registered before any text is laid out and made the default font's
   Japanese, and the name of its desktop entry. Safe to call more than once. */
void SetUpDesktop();

/* Gives the application the program's icon once the window has painted its
   first frame, or a moment after it is shown if it is not painted. */
void SetIconAfterFirstPaint(QWidget &window);

/* The font as the system resolves it for Latin text, with the embedded face
   for the Japanese characters that face lacks. */
QFont WithJapaneseFace(const QFont &font);
