#include "shell/preload.h"

#include "shell/form1layout.h"
#include "trainer/Unit1.h"

#include <QGuiApplication>
#include <QScreen>

#ifdef FRETLARK_HAS_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

BoardPreloader::BoardPreloader()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 0;
    m_drawing = std::async(std::launch::async, [ratio] {
#ifdef FRETLARK_HAS_FONTCONFIG
        // Fontconfig reads its configuration files once a process, on first use:
        // most of what the first text costs. The main thread's first text finds
        // them read. Safe here: the application has set the locale and Qt's
        // environment is settled.
        FcInit();
#endif
        Drawn drawn{FretboardTexture(), QImage()};
        if (ratio > 0) {
            drawn.board = TForm1::boardBitmap(Image1Geometry.size(), ratio);
            if (!drawn.board.isNull())
                TForm1::drawUnmarkedBoard(drawn.board, Image1Geometry.size(), drawn.texture);
        }
        return drawn;
    });
}

BoardPreloader::~BoardPreloader()
{
    if (m_drawing.valid())
        m_drawing.wait();
}

const BoardPreloader::Drawn &BoardPreloader::drawn()
{
    if (m_drawing.valid())
        m_drawn = m_drawing.get();
    return m_drawn;
}

const QImage &BoardPreloader::texture()
{
    return drawn().texture;
}

const QImage &BoardPreloader::board()
{
    return drawn().board;
}
