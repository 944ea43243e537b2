// One tick of the presenter, as the 1 ms timer delivers it: fading between two
// screen frames (the weight only), fading with the frame the screen takes
// (blend and picture copy) and steady (picture copy), and a press, against a
// plain frame copy.

#include "platform/controls.h"
#include "platform/mmsystem.h"
#include "shell/form1layout.h"
#include "trainer/Unit1.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstring>

namespace {
std::uint32_t now = 3'600'000;

std::unique_ptr<TForm1> handTickedForm()
{
    Platform::setMillisecondClock([] { return now; });
    auto form = CreateForm1();
    form->Timer1->setEnabled(false);
    form->Timer1Timer(form->Timer1);
    return form;
}

// Every tick one millisecond into a fresh fade: a new weight each time.
void fade(benchmark::State &state, bool frameTaken)
{
    const auto form = handTickedForm();
    for (auto _ : state) {
        form->FAlpha = 1.0 - (now % 1000) * 1e-4;
        ++now;
        form->Timer1Timer(form->Timer1);
        if (frameTaken)
            benchmark::DoNotOptimize(form->Image1->picture().constBits());
    }
}

void fadingTick(benchmark::State &state)
{
    fade(state, false);
}

void fadingTickWithFrame(benchmark::State &state)
{
    fade(state, true);
}

void steadyTick(benchmark::State &state)
{
    const auto form = handTickedForm();
    for (auto _ : state) {
        ++now;
        form->Timer1Timer(form->Timer1);
        benchmark::DoNotOptimize(form->Image1->picture().constBits());
    }
}

// A press on a wrong cell, on and off again: the board redrawn and scored.
void press(benchmark::State &state)
{
    const auto form = handTickedForm();
    const int column = NoteAt(0, 0) == form->FCurrentNote ? 1 : 0;
    for (auto _ : state) {
        form->Image1MouseDown(form->Image1, Qt::LeftButton, {}, column * TForm1::CellSize + 20, 20);
        benchmark::ClobberMemory();
    }
}

void frameCopyFloor(benchmark::State &state)
{
    const auto form = handTickedForm();
    QImage target = form->FBackBuffer.copy();
    for (auto _ : state) {
        std::memcpy(target.bits(), form->FBackBuffer.constBits(), target.sizeInBytes());
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(fadingTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(fadingTickWithFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(steadyTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(press)->Unit(benchmark::kMicrosecond);
BENCHMARK(frameCopyFloor)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
