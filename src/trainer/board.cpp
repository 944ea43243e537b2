#include "trainer/Unit1.h"

#include "platform/controls.h"

#include <QPainter>

#include <cstring>

namespace {
constexpr int DrawnColumns = 16;
constexpr int OpenStringBottom = 160;
constexpr int DotRadius = 8;
constexpr int MarkRadius = 6;
constexpr int FretWidth = 4;
constexpr int StringWidth = 2;
constexpr int UnmarkedBoardBandRows = 32;

const QColor White(255, 255, 255);
const QColor Black(0, 0, 0);
const QColor Olive(128, 128, 0);
const QColor Gray(128, 128, 128);
const QColor Blue(0, 0, 255);

/* Centre of cell (row, column); strings run through the middle of their row. */
int cellCentre(int index) { return index * TForm1::CellSize + TForm1::CellSize / 2; }

// The circle inside the box (left, top)..(right, bottom), right and bottom
// excluded, its outline of penWidth kept within the box.
void drawDisc(QPainter &canvas, int left, int top, int right, int bottom, qreal penWidth)
{
    const qreal inset = penWidth / 2;
    canvas.drawEllipse(QRectF(left + inset, top + inset, right - left - penWidth,
                              bottom - top - penWidth));
}
} // namespace

bool TForm1::unmarkedBoardIsCurrent() const
{
    return m_unmarkedBoard.size() == FBackBuffer.size()
           && m_unmarkedBoard.devicePixelRatio() == FBackBuffer.devicePixelRatio()
           && m_unmarkedBoardTexture == Image2->picture().cacheKey();
}

const QImage &TForm1::unmarkedBoard()
{
    if (!unmarkedBoardIsCurrent()) {
        m_unmarkedBoard = boardBitmap(FBackBuffer.devicePixelRatio());
        m_unmarkedBoardTexture = Image2->picture().cacheKey();
        drawUnmarkedBoard(m_unmarkedBoard);
    }
    return m_unmarkedBoard;
}

void TForm1::drawUnmarkedBoard(QImage &board) const
{
    // Qt's raster engine hands every fill that covers 96 device rows or more to its
    // thread pool and waits for it: for the board's thin lines that costs far more
    // than the drawing, and at start-up it first makes the pool's threads. Drawn in
    // bands of fewer rows (below a ratio of 3), each under its own clip, the board
    // stays on this thread with the same pixels: Qt rounds both edges of every band
    // to device pixels, so the bands meet exactly.
    for (int top = 0; top < Image1->height(); top += UnmarkedBoardBandRows) {
        QPainter canvas(&board);
        canvas.setClipRect(QRect(0, top, Image1->width(), UnmarkedBoardBandRows));
        paintUnmarkedBoard(canvas);
    }
}

void TForm1::paintUnmarkedBoard(QPainter &canvas) const
{
    const int boardWidth = Image1->width();
    const int boardHeight = Image1->height();
    canvas.setRenderHint(QPainter::Antialiasing);
    // Above one device pixel per board pixel the wood is resampled, not repeated in blocks.
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, canvas.device()->devicePixelRatio() != 1);

    canvas.fillRect(QRect(0, 0, CellSize, OpenStringBottom), White);
    canvas.drawImage(CellSize, 0, Image2->picture());

    canvas.setBrush(White);
    canvas.setPen(QPen(Black, 1));
    for (int column = 0; column < DrawnColumns; ++column) {
        const int x = cellCentre(column);
        switch (column % PitchColumnCount) {
        case 3: case 5: case 7: case 9:
            drawDisc(canvas, x - DotRadius, 72, x + DotRadius, 88, 1);
            break;
        default:
            if (column == 12) {
                drawDisc(canvas, x - DotRadius, 32, x + DotRadius, 48, 1);
                drawDisc(canvas, x - DotRadius, 112, x + DotRadius, 128, 1);
            }
        }
    }

    canvas.setPen(QPen(Olive, FretWidth, Qt::SolidLine, Qt::FlatCap));
    for (int fret = 0; fret < DrawnColumns; ++fret) {
        const int x = fret * CellSize + CellSize;
        canvas.drawLine(x, 0, x, boardHeight);
    }

    canvas.setPen(QPen(Gray, StringWidth, Qt::SolidLine, Qt::FlatCap));
    for (int string = 0; string < StringCount; ++string) {
        const int y = cellCentre(string);
        canvas.drawLine(0, y, boardWidth, y);
    }
}

void TForm1::DrawFrets()
{
    followDevicePixelRatio();
    if (markedPlaces() == 0 && !unmarkedBoardIsCurrent()) {
        // The first board of all, when none was drawn ahead: drawn in place, on
        // black as the kept board is, so the board without marks is made only
        // when a press first needs it.
        FBackBuffer.fill(Qt::black);
        drawUnmarkedBoard(FBackBuffer);
        return;
    }
    // The open-string column and the wood cover the whole board, so copying the
    // board drawn without marks leaves the same bytes as drawing it anew; only
    // the marks, drawn on top of everything, differ from press to press.
    const QImage &unmarked = unmarkedBoard();
    if (FBackBuffer.isDetached())
        std::memcpy(FBackBuffer.bits(), unmarked.constBits(), static_cast<std::size_t>(unmarked.sizeInBytes()));
    else // still sharing its pixels with the picture on screen: it gets its own
        FBackBuffer = unmarked.copy();

    QPainter canvas(&FBackBuffer);
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.setBrush(Blue);
    canvas.setPen(QPen(Blue, 1));
    for (int string = 0; string < StringCount; ++string) {
        for (int column = 0; column < DrawnColumns; ++column) {
            if (!FChecked[string][column % PitchColumnCount])
                continue;
            const int x = cellCentre(column);
            const int y = cellCentre(string);
            drawDisc(canvas, x - MarkRadius, y - MarkRadius, x + MarkRadius, y + MarkRadius, 1);
        }
    }
}
