/*
 * Scans the square of side 2·radius+1 around the point and returns the largest darkness (255 minus
 * gray) among pixels inside the image.
 */
#include "tests/support/ImageInk.h"

#include <algorithm>

int inkAround(const QImage& image, QPoint at, int radius)
{
    int darkest = 0;
    for (int y = at.y() - radius; y <= at.y() + radius; ++y)
        for (int x = at.x() - radius; x <= at.x() + radius; ++x)
            if (image.rect().contains(x, y))
                darkest = std::max(darkest, 255 - qGray(image.pixel(x, y)));
    return darkest;
}
