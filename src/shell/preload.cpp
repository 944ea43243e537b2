#include "shell/preload.h"

#include "shell/form1layout.h"
#include "shell/pngresource.h"
#include "trainer/Unit1.h"

#include <QGuiApplication>
#include <QScreen>

#include <fontconfig/fontconfig.h>

#include <future>
#include <stdexcept>
#include <utility>

namespace {
const char *const TexturePath = ":/assets/fretboard.png";

std::shared_future<QImage> decodingTexture;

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
        // Fontconfig reads its configuration files once a process, on first use:
        // most of what the first text costs. Qt then finds it read.
        FcInit();
        return decodeTexture();
    });
}

QImage PreloadedTexture()
{
    return decodingTexture.valid() ? decodingTexture.get() : decodeTexture();
}
