#pragma once

#include <thread>

class QFont;
class QWidget;

/* Gives the application what the desktop shows of it: the embedded Japanese
   face, registered before any text is laid out and made the default font's
   Japanese, and the name of its desktop entry. Safe to call more than once. */
void SetUpDesktop();

/* Starts filling Qt's font database on a second thread: the embedded face is
   registered, then the system's font configuration and faces read, the longest
   step before the first text is laid out. Qt's font database is thread-safe, so
   once the application object exists this may run while the window is made;
   join the thread before setting fonts. On Windows, where Qt keeps its font data
   per thread, and with Qt 6.8 and later, where it does not pay, nothing is
   started and the fonts fill the database where they are set. */
std::jthread FillFontDatabaseAhead();

/* Gives the application the program's icon once the window has painted its
   first frame, or a moment after it is shown if it is not painted. */
void SetIconAfterFirstPaint(QWidget &window);

/* The font as the system resolves it for Latin text, with the embedded face
   for the Japanese characters that face lacks. */
QFont WithJapaneseFace(const QFont &font);
