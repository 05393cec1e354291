#pragma once

#include <QWidget>

// The widget that takes a view's mouse and keys: the end of its chain of focus proxies (for a web view,
// the browser's drawing surface).
inline QWidget* inputSurface(QWidget* view)
{
    QWidget* surface = view;
    while (surface && surface->focusProxy())
        surface = surface->focusProxy();
    return surface;
}
