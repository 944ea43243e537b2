#include "trainer/Unit1.h"

#include "platform/controls.h"
#include "platform/mmsystem.h"
#include "trainer/crossfade.h"

void BlendBitmaps(const QImage &source, const QImage &previous, QImage &target, double weight)
{
    const Crossfade::Blender blend(weight);
    const auto rowBytes = static_cast<std::size_t>(source.width()) * 3;
    for (int row = 0; row < source.height(); ++row)
        blend(source.constScanLine(row), previous.constScanLine(row), target.scanLine(row), rowBytes);
}

void TForm1::Timer1Timer(QObject *)
{
    const std::uint32_t now = Platform::timeGetTime();
    const std::uint32_t elapsed = now - FPrevTime;
    FAlpha = static_cast<double>(FAlpha - static_cast<long double>(std::uint64_t{elapsed}) * FadeRate);
    if (!(FAlpha >= 0))
        FAlpha = 0.0;
    FPrevTime = now;
    if (FAlpha != 0) {
        // Blended when the screen takes its next frame, with this tick's weight: the
        // boards change only in a press, which renders the frame first.
        Image1->drawRendered([this, weight = FAlpha]() -> const QImage & {
            BlendBitmaps(FBackBuffer, FPrevBuffer, FBlendBuffer, weight);
            return FBlendBuffer;
        });
    } else {
        Image1->draw(FBackBuffer);
    }
}
