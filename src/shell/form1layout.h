#pragma once

#include <QImage>
#include <QRect>

#include <memory>

class BoardPreloader;
class TForm1;

// The board's place in the window as designed, in pixels at 96 pixels per inch.
inline constexpr QRect Image1Geometry(24, 24, 640, 160);

/* The fretboard texture in the boards' own format. Throws if it cannot be read. */
QImage FretboardTexture();

/* The main window with its controls as laid out, still hidden; FormCreate has not
   run. The texture, and the board without marks, come from preloader where one is
   given; otherwise the texture is read here and the board drawn when first needed. */
std::unique_ptr<TForm1> LoadForm1(BoardPreloader *preloader = nullptr);

/* The main window ready to show: laid out, then FormCreate, so the labels hold their first texts. */
std::unique_ptr<TForm1> CreateForm1(BoardPreloader *preloader = nullptr);
