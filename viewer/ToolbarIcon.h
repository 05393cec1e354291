#pragma once

#include <QIcon>

class QColor;

// The line drawings of the viewer's toolbar buttons, shown in place of their labels where the toolbar is too
// narrow for them.
enum class ToolbarIcon { Outline, Bookmarks, Search, FitPageWidth, FitPage, Audio, Ellipse, Rectangle, StickyNote };

// Drawn in the ink given, sharp on screens of one and two pixels a point.
QIcon toolbarIcon(ToolbarIcon icon, const QColor& ink);
