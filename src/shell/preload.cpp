#include "shell/preload.h"

#include "shell/form1layout.h"
#include "shell/pngresource.h"
#include "trainer/Unit1.h"

#include <QGuiApplication>
#include <QScreen>

#ifndef _WIN32
#include <fontconfig/fontconfig.h>
#endif

#include <future>
#include <stdexcept>
#include <utility>

namespace {
const char *const TexturePath = ":/assets/fretboard.png";

std::shared_future<QImage> decodingTexture;
std::future<PreloadedBoards> drawingBoard;

QImage decodeTexture()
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
} // namespace

void BeginPreloading()
{
    decodingTexture = std::async(std::launch::async, [] {
#ifndef _WIN32
        // Fontconfig reads its configuration files once a process, on first use:
        // most of what the first text costs. Qt then finds it read.
        FcInit();
#endif
        return decodeTexture();
    });
}

void PreloadBoard()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || !decodingTexture.valid())
        return;
    // A painter off the main thread may draw on an image once the application exists.
    drawingBoard = std::async(std::launch::async, [texture = decodingTexture, ratio = screen->devicePixelRatio()] {
        const QSize boardSize = Image1Geometry.size();
        QImage board = TForm1::boardBitmap(boardSize, ratio);
        if (board.isNull())
            return PreloadedBoards{};
        TForm1::drawUnmarkedBoard(board, boardSize, texture.get());
        QImage copy = board.copy();
        return PreloadedBoards{std::move(board), std::move(copy)};
    });
}

QImage PreloadedTexture()
{
    return decodingTexture.valid() ? decodingTexture.get() : decodeTexture();
}

PreloadedBoards PreloadedBoard()
{
    if (!drawingBoard.valid())
        return {};
    try {
        return drawingBoard.get();
    } catch (const std::exception &) {
        return {}; // the texture's own error reaches the error box through PreloadedTexture
    }
}
