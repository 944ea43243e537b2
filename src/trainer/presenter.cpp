#include "trainer/Unit1.h"

#include "platform/controls.h"
#include "platform/mmsystem.h"
#include "trainer/crossfade.h"

void BlendBitmaps(const QImage &source, const QImage &previous, QImage &target, double weight)
{
    // Rows are read and written at the source's length: a smaller bitmap would be
    // read or written past its end.
    const bool sameShape = previous.size() == source.size() && target.size() == source.size()
                           && source.format() == QImage::Format_RGB888 && previous.format() == source.format()
                           && target.format() == source.format();
    if (!sameShape)
        qFatal("BlendBitmaps: the three bitmaps must be 24-bit and of one size");
    const Crossfade::Blender blend(weight);
    const auto rowBytes = static_cast<std::size_t>(source.width()) * 3;
    for (int row = 0; row < source.height(); ++row)
        blend(source.constScanLine(row), previous.constScanLine(row), target.scanLine(row), rowBytes);
}

void TForm1::Timer1Timer(QObject *)
{
    const std::uint32_t now = Platform::timeGetTime();
    const std::uint32_t elapsed = now - FPrevTime;
    FAlpha = Crossfade::nextWeight(FAlpha, std::uint64_t{elapsed});
    FPrevTime = now;
    if (FAlpha != 0) {
        // Blended when the screen takes its next frame (blendedFrame), with this
        // tick's weight: the weight and the boards change only in a tick or a press,
        // and a press renders the frame first.
        Image1->drawRendered();
    } else {
        Image1->draw(FBackBuffer);
    }
}

const QImage &TForm1::blendedFrame()
{
    BlendBitmaps(FBackBuffer, FPrevBuffer, FBlendBuffer, FAlpha);
    return FBlendBuffer;
}
