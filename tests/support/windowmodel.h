#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <set>
#include <utility>

// The program's window as a player sees it from outside: where the board and
// the labels lie, the colours and cells of the board and what a fresh board
// must look like, and the notes of a bass in standard tuning. Written from
// what the window shows, not from the program's code, so the real-window
// tests and tools check the program against an independent account of it.
namespace WindowModel {

constexpr QSize ClientSize(697, 252);
constexpr QRect BoardArea(24, 24, 640, 160);
// Generous boxes around the two labels, clear of the board and of each other.
constexpr QRect NoteLabelArea(80, 190, 300, 62);
constexpr QRect StatusLabelArea(384, 200, 313, 52);
constexpr QRect LabelsArea(80, 190, 617, 62); // both of the above
constexpr int NoteFontPixels = 30;
constexpr int StatusFontPixels = 20;

constexpr int CellSize = 40;
constexpr int StringCount = 4;
constexpr int PitchColumns = 12;
constexpr int DrawnColumns = 16;

inline const QColor White(255, 255, 255);
inline const QColor Olive(128, 128, 0);
inline const QColor Gray(128, 128, 128);

inline const QStringList NoteNames = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};

/* Pitch class 0..11 at string row 0..3 (0 the top, G string) and fret 0..11. */
int noteAt(int row, int fret);
/* The fret 0..11 where the note lies on the string row. */
int fretOf(int note, int row);
/* The status line for these counts. */
QString statusText(int remaining, int mistakes);

// A board cell as drawn: string row 0..3, drawn column 0..15 (12..15 repeat 0..3).
using Cell = std::pair<int, int>;
using Cells = std::set<Cell>;

/* A point of the window's client area in the cell at (row, drawnColumn), its centre by default. */
QPoint clientPoint(int row, int drawnColumn, QPoint inCell = {CellSize / 2, CellSize / 2});
/* The cells a left press on (row, drawnColumn) marks: its place, and its twin twelve columns on. */
Cells marksOfPress(int row, int drawnColumn);
QString describe(const Cells &cells);

bool isBlue(QRgb pixel);
/* Board rows 0..159 that a string covers: each string is two pixels thick. */
bool isStringRow(int y);

// Of a board image, BoardArea cut out of a screenshot of the window:
/* Cells whose centre carries a blue mark. */
Cells markedCells(const QImage &board);
/* Cells with any pixel unlike the reference board. */
Cells changedCells(const QImage &board, const QImage &reference);
bool hasBlue(const QImage &board);
/* What is wrong with a fresh board, one line per fault; empty when it is as designed. */
QStringList boardFaults(const QImage &board);

} // namespace WindowModel
