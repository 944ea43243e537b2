#include "shell/pngresource.h"

#include <QImageReader>

QImage ReadPngResource(const QString &path, QString *error)
{
    QImageReader reader(path, "png");
    // The format is known: without this the reader loads every image plugin to ask it.
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read();
    if (image.isNull() && error)
        *error = reader.errorString();
    return image;
}
