#pragma once

#include <QRgb>

#include <cstddef>

namespace Platform {

/* Converts pixels of 3 bytes (red, green, blue) into opaque 32-bit QRgb values. */
void rgb888ToRgb32(const unsigned char *in, QRgb *out, std::size_t pixels);

} // namespace Platform
