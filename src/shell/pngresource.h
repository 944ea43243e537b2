#pragma once

#include <QImage>
#include <QString>

/* Decodes a PNG image built into the program with Qt's own PNG reader; a null
   image if it cannot, with the reason in error. */
QImage ReadPngResource(const QString &path, QString *error = nullptr);
