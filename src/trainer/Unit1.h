#pragma once

#include "trainer/notes.h"

#include <QImage>
#include <QWidget>

#include <cstdint>

class QPainter;
class TImage;
class TLabel;
class TTimer;

/* 0 <= weight <= 1; source, previous and target 24-bit and of one size (anything else
   ends the program). Blends source and previous byte by byte into target. In presenter.cpp. */
void BlendBitmaps(const QImage &source, const QImage &previous, QImage &target, double weight);

// The trainer's window. The trainer lives inside it: its state is the window's
// own fields and its operations are the window's methods.
class TForm1 : public QWidget
{
    Q_OBJECT

public:
    static constexpr int CellSize = 40;
    static constexpr int NoGame = 100;

    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // Controls, created with the window and owned by it.
    TImage *Image1;
    TLabel *Label1;
    TLabel *Label2;
    TImage *Image2;
    TTimer *Timer1;

    // Trainer state.
    bool FChecked[StringCount][PitchColumnCount] = {};
    QImage FBackBuffer;
    QImage FPrevBuffer;
    QImage FBlendBuffer;
    std::int32_t FCurrentNote = 0;
    std::uint32_t FPrevTime = 0;
    double FAlpha = 0.0;

    // In board.cpp.
    void DrawFrets();

    // The rules, in Unit1.cpp.
    void Check();
    void NewGame();

    // The boards at the screen's pixel ratio, and what assistive technology hears
    // of them, in Unit1.cpp.
    /* A black board-sized bitmap at this device pixel ratio. */
    QImage boardBitmap(qreal ratio) const;
    /* Whether the boards are at Image1's device pixel ratio (or not made yet). */
    bool boardsFollowRatio() const;
    /* Remakes the boards at Image1's device pixel ratio if it changed; the back
       board then needs drawing. Called by DrawFrets. */
    void followDevicePixelRatio();
    /* Tells assistive technology which note the board asks for and how many
       places are marked; Check calls it with every change. */
    void describeBoard();
    /* How many places of the board are marked, right or wrong. */
    int markedPlaces() const;

    void FormCreate(QObject *Sender);
    void FormDestroy(QObject *Sender);
    void Image1MouseDown(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                         int X, int Y);

    // In presenter.cpp.
    void Timer1Timer(QObject *Sender);
    /* The crossfade at the weight of the last tick, for Image1 to show. */
    const QImage &blendedFrame();

private:
    // In board.cpp.
    /* The board without marks at FBackBuffer's size and ratio, drawn again only
       when those or the texture change. */
    const QImage &unmarkedBoard();
    bool unmarkedBoardIsCurrent() const;
    /* Draws the board without marks over all of board, at Image1's size from Image2's picture. */
    void drawUnmarkedBoard(QImage &board) const;
    /* One pass of it, on a painter clipped to a band of the board. */
    void paintUnmarkedBoard(QPainter &canvas) const;

    QImage m_unmarkedBoard;
    qint64 m_unmarkedBoardTexture = 0;
};
