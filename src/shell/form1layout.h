#pragma once

#include <QRect>

#include <memory>

class TForm1;

// The board's place in the window as designed, in pixels at 96 pixels per inch.
inline constexpr QRect Image1Geometry(24, 24, 640, 160);

/* The main window with its controls as laid out, still hidden; FormCreate has not run. */
std::unique_ptr<TForm1> LoadForm1();

/* The main window ready to show: laid out, then FormCreate, so the labels hold their first texts. */
std::unique_ptr<TForm1> CreateForm1();
