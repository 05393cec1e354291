#pragma once

#include <QPointF>
#include <QRectF>

namespace platform
{

// Whether the rectangle holds the point, its lower and left edges included and its upper and right edges
// not; a rectangle without width or height holds no point. Works in either direction of y.
inline bool pointInRect(QPointF point, const QRectF& rect)
{
    return point.x() >= rect.x() && point.x() < rect.x() + rect.width() && point.y() >= rect.y()
        && point.y() < rect.y() + rect.height();
}

} // namespace platform
