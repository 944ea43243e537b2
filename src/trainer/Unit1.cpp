#include "trainer/Unit1.h"

#include "platform/controls.h"
#include "platform/mmsystem.h"
#include "platform/random.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {
const QString SolvedBanner = QStringLiteral("正　解　！");
constexpr int BannerHeight = 80;
}

TForm1::TForm1(QWidget *parent)
    : QWidget(parent),
      Image1(new TImage(this)),
      Label1(new TLabel(this)),
      Label2(new TLabel(this)),
      Image2(new TImage(this)),
      Timer1(new TTimer(this))
{
    Image1->OnRender = [this]() -> const QImage & { return blendedFrame(); };
}

TForm1::~TForm1()
{
    FormDestroy(this);
}

QImage TForm1::boardBitmap(qreal ratio) const
{
    const QSize boardSize = Image1->size();
    // A hair under each whole device pixel still counts as covered, so a ratio
    // like 1.1 does not grow the board by a pixel of rounding error.
    constexpr qreal RoundingSlack = 1e-6;
    const int width = qCeil(boardSize.width() * ratio - RoundingSlack);
    const int height = qCeil(boardSize.height() * ratio - RoundingSlack);
    // Rows of 24-bit pixels, each padded to 4 bytes as QImage lays them out.
    const qsizetype rowBytes = (qsizetype{width} * 3 + 3) & ~qsizetype{3};
    // Zeroed memory is black. A board is larger than glibc's threshold for
    // serving an allocation as its own mapping, so calloc hands out fresh pages
    // that the system maps only once they are written: a board not drawn on yet,
    // such as the frames the first fade will use, costs neither time nor memory.
    // Elsewhere calloc zeroes it, which is only slower.
    void *pixels = std::calloc(static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(height), 1);
    if (!pixels)
        return QImage();
    QImage bitmap(static_cast<uchar *>(pixels), width, height, rowBytes, QImage::Format_RGB888,
                  [](void *memory) { std::free(memory); }, pixels);
    bitmap.setDevicePixelRatio(ratio);
    return bitmap;
}

bool TForm1::boardsFollowRatio() const
{
    return FBackBuffer.isNull() || FBackBuffer.devicePixelRatio() == Image1->devicePixelRatioF();
}

void TForm1::followDevicePixelRatio()
{
    if (boardsFollowRatio())
        return;
    const qreal ratio = Image1->devicePixelRatioF();
    // The back board is drawn anew by the caller; the fading board cannot be, so it
    // is resampled and the fade goes on at its own weight.
    FBackBuffer = boardBitmap(ratio);
    FPrevBuffer = FPrevBuffer.scaled(FBackBuffer.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .convertToFormat(QImage::Format_RGB888);
    FPrevBuffer.setDevicePixelRatio(ratio);
    FBlendBuffer = boardBitmap(ratio);
}

void TForm1::FormCreate(QObject *)
{
    Platform::timeBeginPeriod(1);
    // At the screen's device pixel ratio, drawn in the board's own 640 x 160 coordinates.
    // No board yet: the first fade starts from black.
    const qreal ratio = Image1->devicePixelRatioF();
    FBackBuffer = boardBitmap(ratio);
    FPrevBuffer = boardBitmap(ratio);
    FBlendBuffer = boardBitmap(ratio);
    FCurrentNote = NoGame;
    Platform::Randomize();
    NewGame();
}

void TForm1::FormDestroy(QObject *)
{
    FBackBuffer = QImage();
    FPrevBuffer = QImage();
    FBlendBuffer = QImage();
    m_unmarkedBoard = QImage();
}

void TForm1::NewGame()
{
    // One of the eleven notes other than the current one, uniformly. Before the
    // first game (NoGame) the draw is the note itself: 0 to 10, never B.
    const int draw = Platform::Random(11);
    FCurrentNote = draw < FCurrentNote ? draw : draw + 1;
    std::fill(&FChecked[0][0], &FChecked[0][0] + StringCount * PitchColumnCount, false);
    // The solved board becomes the frame that fades out; no pixels move.
    FBackBuffer.swap(FPrevBuffer);
    FAlpha = 1.0;
    DrawFrets();
    Check();
}

void TForm1::Check()
{
    int remaining = 0;
    int mistakes = 0;
    for (int row = 0; row < StringCount; ++row) {
        for (int column = 0; column < PitchColumnCount; ++column) {
            if (NoteAt(row, column) == FCurrentNote)
                remaining += FChecked[row][column] ? 0 : 1;
            else
                mistakes += FChecked[row][column] ? 1 : 0;
        }
    }
    Label1->setCaption(QString::fromLatin1(NoteNames[FCurrentNote]));
    Label2->setCaption(QString::asprintf("残り: %d, 間違い: %d", remaining, mistakes));
    describeBoard();
    if (remaining + mistakes != 0)
        return;

    // Heard by assistive technology before the next game's texts replace these.
    QAccessibleEvent solved(Image1, QAccessible::Alert);
    QAccessible::updateAccessibility(&solved);

    {
        QPainter canvas(&FBackBuffer);
        QFont font = canvas.font();
        font.setPixelSize(BannerHeight);
        canvas.setFont(font);
        canvas.setPen(Qt::white);
        canvas.setBrush(Qt::NoBrush);
        const QFontMetrics metrics(font, &FBackBuffer);
        const int x = (Image1->width() - metrics.horizontalAdvance(SolvedBanner)) / 2;
        const int y = (Image1->height() - metrics.height()) / 2;
        canvas.drawText(x, y + metrics.ascent(), SolvedBanner);
    }
    NewGame();
}

int TForm1::markedPlaces() const
{
    int marked = 0;
    for (const auto &string : FChecked)
        marked += int(std::count(std::begin(string), std::end(string), true));
    return marked;
}

void TForm1::describeBoard()
{
    const int marked = markedPlaces();
    const QString note = QString::fromLatin1(NoteNames[FCurrentNote]);
    Image1->setAccessibleDescription(
            marked == 1 ? QStringLiteral("Mark every place of %1. 1 place is marked.").arg(note)
                        : QStringLiteral("Mark every place of %1. %2 places are marked.").arg(note).arg(marked));
}

void TForm1::Image1MouseDown(QObject *, Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y)
{
    if (Button != Qt::LeftButton)
        return;
    const int column = X / CellSize;
    const int row = Y / CellSize;
    if (column < 0 || row < 0)
        return;
    bool &cell = FChecked[row % StringCount][column % PitchColumnCount];
    cell = !cell;
    DrawFrets();
    Check();
}
