#include "shell/preload.h"

#include "shell/pngresource.h"

#include <fontconfig/fontconfig.h>

#include <future>
#include <stdexcept>

namespace {
const char *const TexturePath = ":/assets/fretboard.png";

std::future<QImage> preloadedTexture;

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
    preloadedTexture = std::async(std::launch::async, [] {
        // Fontconfig reads its configuration files once a process, on first use:
        // most of what the first text costs. Qt then finds it read.
        FcInit();
        return decodeTexture();
    });
}

QImage PreloadedTexture()
{
    if (!preloadedTexture.valid())
        return decodeTexture();
    return preloadedTexture.get();
}
