/*
 * Turns an image of the board into facts a test can compare: which cells are marked, which differ
 * from a reference, and what is wrong with a fresh board. The note functions convert between
 * string row, fret and pitch class by arithmetic modulo 12. No state is kept between calls, so
 * they may come in any order. The image readers count pixels from the board's own corner, while
 * clientPoint adds BoardArea's corner to give a place in the window.
 */
#include "windowmodel.h"

#include <algorithm>
#include <cmath>

namespace WindowModel {

namespace {
// The open strings from the top of the board down, G D A E, in semitones above C.
constexpr int OpenString[StringCount] = {7, 2, 9, 4};
// Each string covers the two rows around the middle of its cells: row 0 has its middle at 20,
// giving 19 and 20, and row 1 gives 59 and 60. The list must stay in step with CellSize and
// StringCount.
constexpr int StringRows[] = {19, 20, 59, 60, 99, 100, 139, 140};
} // namespace

int noteAt(int row, int fret)
{
    // The row indexes OpenString unchecked, so it must be 0..3. Fret 5 on the top string gives (7
    // + 5) % 12 = 0, a C.
    return (OpenString[row] + fret) % 12;
}

int fretOf(int note, int row)
{
    // In C++ the remainder of a negative number is negative, hence the added 12. Note 0 on row 0
    // gives -7, then 5, which undoes noteAt.
    return ((note - OpenString[row]) % 12 + 12) % 12;
}

QString statusText(int remaining, int mistakes)
{
    return QStringLiteral("残り: %1, 間違い: %2").arg(remaining).arg(mistakes);
}

bool isStringRow(int y)
{
    return std::find(std::begin(StringRows), std::end(StringRows), y) != std::end(StringRows);
}

/* The cells a press on (row, drawnColumn) marks: its place, and its twin twelve columns on. */
Cells marksOfPress(int row, int drawnColumn)
{
    // Folding columns 12..15 onto 0..3 first makes both places of a pair give the same set: 2 and
    // 14 each yield 2 and 14. Column 5 stays alone, because 17 is past the last drawn column.
    const int column = drawnColumn % PitchColumns;
    Cells cells{{row, column}};
    if (column + PitchColumns < DrawnColumns)
        cells.insert({row, column + PitchColumns});
    return cells;
}

QString describe(const Cells &cells)
{
    QStringList names;
    // The set is ordered, so the text runs by row and then by column, whatever order the cells
    // were added in.
    for (const auto &[row, column] : cells)
        names << QStringLiteral("row %1 column %2").arg(row).arg(column);
    return names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", "));
}

QPoint clientPoint(int row, int drawnColumn, QPoint inCell)
{
    // Row 1, column 2 at its centre is (24 + 80 + 20, 24 + 40 + 20) = (124, 84).
    return BoardArea.topLeft() + QPoint(drawnColumn * CellSize, row * CellSize) + inCell;
}

bool isBlue(QRgb pixel)
{
    return qBlue(pixel) >= 200 && qRed(pixel) <= 60 && qGreen(pixel) <= 60;
}

/* Cells whose centre carries a blue mark. */
Cells markedCells(const QImage &board)
{
    Cells cells;
    if (board.isNull())
        return cells;
    for (int row = 0; row < StringCount; ++row) {
        for (int column = 0; column < DrawnColumns; ++column) {
            // The centre lies on the string, so an unmarked cell is gray here. All 25 pixels of
            // the 5 by 5 block must be blue, which keeps a stray blue pixel from counting as a
            // mark.
            const int cx = column * CellSize + CellSize / 2, cy = row * CellSize + CellSize / 2;
            bool blue = true;
            for (int y = cy - 2; y <= cy + 2 && blue; ++y)
                for (int x = cx - 2; x <= cx + 2 && blue; ++x)
                    blue = isBlue(board.pixel(x, y));
            if (blue)
                cells.insert({row, column});
        }
    }
    return cells;
}

/* Cells with any pixel unlike the reference board. */
Cells changedCells(const QImage &board, const QImage &reference)
{
    Cells cells;
    // Images of different sizes count as changed in every cell, and no pixel of them is read.
    const bool comparable = board.size() == reference.size();
    for (int row = 0; row < StringCount; ++row) {
        for (int column = 0; column < DrawnColumns; ++column) {
            const QRect cell(column * CellSize, row * CellSize, CellSize, CellSize);
            bool same = comparable;
            for (int y = cell.top(); y <= cell.bottom() && same; ++y)
                for (int x = cell.left(); x <= cell.right() && same; ++x)
                    same = board.pixel(x, y) == reference.pixel(x, y);
            if (!same)
                cells.insert({row, column});
        }
    }
    return cells;
}

bool hasBlue(const QImage &board)
{
    for (int y = 0; y < board.height(); ++y)
        for (int x = 0; x < board.width(); ++x)
            if (isBlue(board.pixel(x, y)))
                return true;
    return false;
}

/* What is wrong with a fresh board, one line per fault; empty when it is as designed. */
QStringList boardFaults(const QImage &board)
{
    // The checks below read fixed coordinates, so any other size, a null image included, ends here
    // with a single fault.
    if (board.size() != BoardArea.size())
        return {QStringLiteral("no board to read")};
    QStringList faults;
    const auto expect = [&faults](bool ok, const QString &what) {
        if (!ok)
            faults << what;
    };
    // True for the four columns of a fret wire: x = 38..41 gives remainders 0..3, while 37 gives
    // 39 and 42 gives 4.
    const auto isFretColumn = [](int x) { return (x + 2) % CellSize < 4; };

    int notWhite = 0;
    // The first wire starts at x = 38, so 37 is the last column that must be white.
    for (int y = 0; y < board.height(); ++y)
        for (int x = 0; x <= 37; ++x)
            notWhite += !isStringRow(y) && board.pixelColor(x, y) != White;
    expect(notWhite == 0, QStringLiteral("%1 pixels of the open-string column are not white").arg(notWhite));

    for (int y : StringRows) {
        int notGray = 0;
        for (int x = 0; x < board.width(); ++x)
            notGray += board.pixelColor(x, y) != Gray;
        expect(notGray == 0, QStringLiteral("string row y=%1 has %2 pixels not gray").arg(y).arg(notGray));
    }
    // The strings are exactly two pixels thick: the rows beside them are not string-coloured.
    for (int y : StringRows) {
        for (int beside : {y - 1, y + 1}) {
            // The neighbour of one string row is the other row of the same string: 19 + 1 is 20,
            // which has to be gray.
            if (isStringRow(beside))
                continue;
            int gray = 0;
            for (int x = 0; x < board.width(); ++x)
                gray += board.pixelColor(x, beside) == Gray;
            // The wood may hold a few pixels of exactly this gray, so up to 31 of the 640 are let
            // through.
            expect(gray < board.width() / 20,
                   QStringLiteral("row y=%1 beside a string has %2 gray pixels").arg(beside).arg(gray));
        }
    }

    for (int fret = 1; fret <= DrawnColumns; ++fret) {
        const int centre = fret * CellSize;
        int notOlive = 0;
        // The last wire is centred on x = 640, the board's edge, so only its columns 638 and 639
        // exist.
        for (int x = centre - 2; x <= std::min(centre + 1, board.width() - 1); ++x)
            for (int y = 0; y < board.height(); ++y)
                notOlive += !isStringRow(y) && board.pixelColor(x, y) != Olive;
        expect(notOlive == 0,
               QStringLiteral("fret at x=%1 has %2 pixels not olive").arg(centre).arg(notOlive));
        for (int beside : {centre - 3, centre + 2}) {
            if (beside >= board.width())
                continue;
            int olive = 0;
            for (int y = 0; y < board.height(); ++y)
                olive += board.pixelColor(beside, y) == Olive;
            expect(olive < board.height() / 4,
                   QStringLiteral("column x=%1 beside a fret is olive").arg(beside));
        }
    }

    // Wood: brown on average and textured, away from frets, strings and dots.
    for (int column = 1; column < DrawnColumns; ++column) {
        double red = 0, green = 0, blue = 0, lum = 0, lumSquares = 0;
        int count = 0;
        for (int y = 0; y < board.height(); ++y) {
            // A dot reaches 8 pixels from its centre. These bands leave out all three dot heights
            // in every column, so no column needs a case of its own.
            if (isStringRow(y) || std::abs(y - 80) <= 9 || std::abs(y - 40) <= 9 || std::abs(y - 120) <= 9)
                continue;
            for (int x = column * CellSize; x < (column + 1) * CellSize; ++x) {
                if (isFretColumn(x))
                    continue;
                const QRgb pixel = board.pixel(x, y);
                red += qRed(pixel);
                green += qGreen(pixel);
                blue += qBlue(pixel);
                lum += qGray(pixel);
                lumSquares += double(qGray(pixel)) * qGray(pixel);
                ++count;
            }
        }
        red /= count, green /= count, blue /= count;
        // The standard deviation of brightness, as the root of the mean square less the squared
        // mean. Rounding can push that difference just below zero on a flat area, so it is held at
        // 0 before the root.
        const double spread = std::sqrt(std::max(0.0, lumSquares / count - (lum / count) * (lum / count)));
        expect(red > green && green > blue && red - blue > 30 && red < 230,
               QStringLiteral("column %1 is not brown wood: mean rgb %2 %3 %4")
                       .arg(column)
                       .arg(red, 0, 'f', 0)
                       .arg(green, 0, 'f', 0)
                       .arg(blue, 0, 'f', 0));
        expect(spread > 2, QStringLiteral("column %1 is flat, not textured").arg(column));
    }

    // Frets 3, 5, 7, 9 and 15 have one dot at mid-height and fret 12 has two. A centre is fret *
    // 40 + 20, so fret 3 is at x = 140.
    const QList<QPoint> dots = {{140, 80}, {220, 80}, {300, 80}, {380, 80}, {620, 80}, {500, 40}, {500, 120}};
    for (const QPoint &dot : dots) {
        int notWhiteCentre = 0;
        // Offsets -3..2 make a 6 by 6 block that is even about the pixel corner where the centre
        // sits.
        for (int y = dot.y() - 3; y <= dot.y() + 2; ++y)
            for (int x = dot.x() - 3; x <= dot.x() + 2; ++x)
                notWhiteCentre += board.pixelColor(x, y) != White;
        expect(notWhiteCentre == 0,
               QStringLiteral("dot at (%1,%2) has no white centre").arg(dot.x()).arg(dot.y()));
        // The outline lies 7 to 8 pixels from the centre, which sits on a pixel corner.
        const QList<QPoint> rim = {{-8, -1}, {-8, 0}, {7, -1}, {7, 0}, {-1, -8}, {0, -8}, {-1, 7}, {0, 7}};
        int lightRim = 0;
        for (const QPoint &offset : rim)
            lightRim += qGray(board.pixel(dot + offset)) > 110;
        expect(lightRim == 0,
               QStringLiteral("dot at (%1,%2) lacks a dark outline").arg(dot.x()).arg(dot.y()));
    }
    for (int column = 1; column < DrawnColumns; ++column) {
        const int x = column * CellSize + CellSize / 2;
        for (int y : {40, 80, 120}) {
            // The height matters as well as the column: fret 3 has its dot at y = 80, so (140, 40)
            // must still not be white.
            if (dots.contains(QPoint(x, y)))
                continue;
            expect(board.pixelColor(x, y) != White,
                   QStringLiteral("a dot where none belongs at (%1,%2)").arg(x).arg(y));
        }
    }
    expect(!hasBlue(board), QStringLiteral("a fresh board shows blue marks"));
    return faults;
}

} // namespace WindowModel
