#pragma once

// Shared by the trainer tests: the window as the program builds it, with
// chance and time under the test's control.

#include "platform/controls.h"
#include "platform/mmsystem.h"
#include "platform/random.h"
#include "shell/form1layout.h"
#include "trainer/Unit1.h"

#include <QColor>
#include <QPoint>
#include <QTest>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

// Draws come from a queue the test fills; an empty queue draws 0. The ranges asked are kept.
struct ScriptedRandom
{
    ScriptedRandom()
    {
        Platform::setRandomSource([this](int range) {
            ranges.push_back(range);
            if (draws.empty())
                return 0;
            const int draw = draws.front();
            draws.pop_front();
            return draw % range;
        });
    }
    ~ScriptedRandom() { Platform::setRandomSource({}); }
    std::deque<int> draws;
    std::vector<int> ranges;
};

// Time stands still until the test moves it.
struct ManualClock
{
    explicit ManualClock(std::uint32_t start = 0) : now(start)
    {
        Platform::setMillisecondClock([this] { return now; });
    }
    ~ManualClock() { Platform::setMillisecondClock({}); }
    std::uint32_t now;
};

inline QColor pixelAt(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y);
}

/* The centre of the cell for drawn column 0..15 on string row 0..3, in board pixels. */
inline QPoint cellCentre(int row, int drawnColumn)
{
    return {drawnColumn * TForm1::CellSize + TForm1::CellSize / 2,
            row * TForm1::CellSize + TForm1::CellSize / 2};
}

/* A left click on the board, through the real event path. */
inline void clickCell(TForm1 &form, int row, int drawnColumn, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseClick(form.Image1, button, {}, cellCentre(row, drawnColumn));
}

/* How many places the player has marked. */
inline int markedCount(const TForm1 &form)
{
    int count = 0;
    for (const auto &row : form.FChecked)
        count += int(std::count(std::begin(row), std::end(row), true));
    return count;
}

/* Every place of the note within the first twelve frets, one per string. */
inline std::vector<QPoint> placesOf(int note)
{
    std::vector<QPoint> places;
    for (int row = 0; row < StringCount; ++row)
        for (int column = 0; column < PitchColumnCount; ++column)
            if (NoteAt(row, column) == note)
                places.push_back({column, row});
    return places;
}

/* The board rows checked on every tick: the edges, a string, the row through the dots
   and the banner, and one that moves on with each tick, so a run sees every row. */
inline std::array<int, 5> sampledRows(int tick)
{
    return {0, 20, 80, 159, tick % 160};
}

/* Whether two pictures of the board hold the same pixels in these rows, read in place. */
template <typename Rows>
bool sameRows(const QImage &a, const QImage &b, const Rows &rows)
{
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    const auto rowBytes = static_cast<std::size_t>(a.width()) * 3;
    return std::all_of(rows.begin(), rows.end(), [&](int row) {
        return std::memcmp(a.constScanLine(row), b.constScanLine(row), rowBytes) == 0;
    });
}

/* Bytes of the picture the board image shows, or an empty array before the first tick. */
inline QByteArray shownBytes(const TForm1 &form)
{
    const QImage &picture = form.Image1->picture();
    return QByteArray(reinterpret_cast<const char *>(picture.constBits()), int(picture.sizeInBytes()));
}

inline QByteArray bytesOf(const QImage &bitmap)
{
    return QByteArray(reinterpret_cast<const char *>(bitmap.constBits()), int(bitmap.sizeInBytes()));
}

/* The window with its ticks in the test's hands: Timer1 delivers nothing by itself. */
inline std::unique_ptr<TForm1> createHandTickedForm()
{
    auto form = CreateForm1();
    form->Timer1->setEnabled(false);
    return form;
}

/* Marks every place of the current note; the fourth press solves the game. */
inline void solveGame(TForm1 &form)
{
    for (const QPoint &place : placesOf(form.FCurrentNote))
        clickCell(form, place.y(), place.x());
}
