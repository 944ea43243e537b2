#include "shell/form1layout.h"

#include "platform/controls.h"
#include "shell/accessibility.h"
#include "shell/desktop.h"
#include "shell/pngresource.h"
#include "trainer/Unit1.h"

#include <QFont>
#include <QPalette>

#include <stdexcept>

namespace {
// The window as designed, in pixels at 96 pixels per inch.
constexpr QSize ClientSize(697, 252);
constexpr QPoint Label1Position(80, 198);
constexpr QPoint Label2Position(384, 208);
constexpr QRect Image2Geometry(456, 136, 105, 105);
constexpr int FormFontHeight = 11;
constexpr int Label1FontHeight = 30;
constexpr int Label2FontHeight = 20;
constexpr int TickInterval = 1;
const char *const FontFace = "Tahoma";
const char *const TexturePath = ":/assets/fretboard.png";

QImage fretboardTexture()
{
    QString error;
    QImage texture = ReadPngResource(QString::fromLatin1(TexturePath), &error);
    if (texture.isNull())
        throw std::runtime_error("Cannot read the fretboard texture: " + error.toStdString());
    // Every pixel is opaque, so in the boards' own 24-bit format it holds the same
    // colours and each board drawing copies it instead of blending it.
    texture.convertTo(QImage::Format_RGB888);
    return texture;
}

QFont layoutFont(int pixelHeight)
{
    QFont font(QString::fromLatin1(FontFace));
    font.setPixelSize(pixelHeight);
    return WithJapaneseFace(font);
}

void placeLabel(TLabel *label, QPoint position, int fontHeight, const char *caption)
{
    label->setFont(layoutFont(fontHeight));
    label->move(position);
    label->setCaption(QString::fromLatin1(caption));
}
} // namespace

std::unique_ptr<TForm1> LoadForm1()
{
    SetUpAccessibility();
    auto form = std::make_unique<TForm1>();
    form->setWindowTitle(QStringLiteral("Fretlark"));
    SetIconAfterFirstPaint(*form);
    form->resize(ClientSize);
    QPalette palette = form->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    form->setPalette(palette);
    form->setAutoFillBackground(true);
    form->Image1->setGeometry(Image1Geometry);
    form->Image1->setAccessibleName(QStringLiteral("Fretboard"));
    form->Image2->setGeometry(Image2Geometry);
    form->Image2->setPicture(fretboardTexture());
    form->Image2->hide();

    SetUpDesktop();
    form->setFont(layoutFont(FormFontHeight));
    placeLabel(form->Label1, Label1Position, Label1FontHeight, "Label1");
    placeLabel(form->Label2, Label2Position, Label2FontHeight, "Label2");

    // Ticks rest while the board stands still; a press wakes them before it changes anything.
    form->Image1->OnMouseDown = [form = form.get()](QObject *sender, Qt::MouseButton button,
                                                    Qt::KeyboardModifiers shift, int x, int y) {
        form->Timer1->wake();
        form->Image1MouseDown(sender, button, shift, x, y);
    };
    // On a screen of another density the boards are redrawn at its ratio and shown by the next tick.
    form->Image1->OnScreenChange = [form = form.get()](QObject *) {
        if (form->boardsFollowRatio())
            return;
        form->Timer1->wake();
        form->DrawFrets();
    };
    form->Timer1->OnTimer = [form = form.get()](QObject *sender) { form->Timer1Timer(sender); };
    form->Timer1->CanRest = [form = form.get()] { return form->FAlpha == 0; };
    form->Timer1->setInterval(TickInterval);
    form->Timer1->setEnabled(true);
    return form;
}

std::unique_ptr<TForm1> CreateForm1()
{
    auto form = LoadForm1();
    form->FormCreate(form.get());
    return form;
}
