#pragma once

#include <QImage>
#include <QPoint>

// Darkness of an image around a point: 0 when the square of that radius is white, up to 255.
int inkAround(const QImage& image, QPoint at, int radius = 6);
