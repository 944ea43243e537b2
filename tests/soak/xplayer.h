#pragma once

#include "xdisplay.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <random>
#include <set>

// Plays the program: keeps what the board must show, presses, and checks
// every press against what the labels and the board show afterwards, as the
// soak test and the memcheck run use it. Nothing here reads the program's own
// code or texts: it learns the note asked by trying notes and watching the labels change.
class Player
{
public:
    Player(XDisplay &display, XDisplay::WindowId window, std::chrono::milliseconds patience,
           std::uint64_t seed);

    /* Waits for the first still board and keeps it as the board without marks. */
    bool learnFreshBoard();
    /* A press of button 1..9 on a board cell, drawn column 0..15, at a pixel of the cell;
       a left press must be answered by the labels. */
    bool press(int string, int drawnColumn, QPoint inCell, unsigned button);
    /* A left press beside the board, on the window's margins or its labels. */
    bool pressBeside(QPoint inWindow, unsigned button);
    /* Any one of the above, at random. */
    bool pressAtRandom();
    /* Finds the asked note if need be, by trying notes, and solves the game; returns as
       soon as the labels show the new game, while its board still fades in. */
    bool solveGame();
    /* A left press that adds a mark and cannot solve the game. */
    bool markFreshCell();
    /* Whether the board shows something else than the marks kept: the fade of a solved game. */
    bool isFading();
    /* Waits until the board shows exactly the marks kept, over the fresh board's pixels. */
    bool boardIsRight();

    QString fault() const { return m_fault; }
    int presses() const { return m_presses; }
    int games() const { return m_games; }
    XDisplay::WindowId window() const { return m_window; }

private:
    using Place = std::pair<int, int>; // string 0..3, fret 0..11
    using Places = std::set<Place>;

    struct Labels
    {
        QImage note;
        QImage status;
        bool operator==(const Labels &other) const { return note == other.note && status == other.status; }
    };

    bool fail(const QString &what);
    template <typename Done>
    bool waitUntil(Done done) const;
    Labels labels() const;
    /* The labels once they stand still, or null images when the window cannot be read. */
    Labels stillLabels() const;
    QString boardMismatch(const QImage &board) const;
    /* A left press on a fret's cell and what it did: toggled a mark, or solved the game. */
    bool toggle(int string, int drawnColumn, QPoint inCell, bool *solved);
    /* Presses until the marks are exactly these places; stops early if a game is solved. */
    bool markExactly(const Places &wanted, bool *solved);
    bool newGame(const Places &solvedWith, const QImage &solvedLabel);
    static Places placesOf(int note);

    XDisplay &m_display;
    XDisplay::WindowId m_window;
    std::chrono::milliseconds m_patience;
    std::mt19937_64 m_random;

    QImage m_freshBoard;
    Places m_marked;
    // The notes the current game may ask for, and what each note's label looks like.
    std::set<int> m_candidates;
    int m_note = -1; // the note asked, once known
    Labels m_shown;
    std::map<QByteArray, int> m_noteOfLabel;
    int m_presses = 0;
    int m_games = 0;
    QString m_fault;
};
