#include "trainer/Unit1.h"

#include "platform/controls.h"
#include "platform/mmsystem.h"
#include "platform/random.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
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
}

TForm1::~TForm1()
{
    FormDestroy(this);
}

void TForm1::FormCreate(QObject *)
{
    Platform::timeBeginPeriod(1);
    FBackBuffer = QImage(Image1->width(), Image1->height(), QImage::Format_RGB888);
    FBackBuffer.fill(Qt::black); // no board yet: the first fade starts from black
    FPrevBuffer = FBackBuffer.copy();
    FBlendBuffer = FBackBuffer.copy();
    FCurrentNote = NoGame;
    Platform::Randomize();
    NewGame();
}

void TForm1::FormDestroy(QObject *)
{
    FBackBuffer = QImage();
    FPrevBuffer = QImage();
    FBlendBuffer = QImage();
}

void TForm1::NewGame()
{
    // One of the eleven notes other than the current one, uniformly.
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
    if (remaining + mistakes != 0)
        return;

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
