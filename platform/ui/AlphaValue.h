#pragma once

class QWidget;

namespace platform
{

// How opaque a widget is drawn, from 0.0 (invisible) to 1.0 (as usual); it keeps working as before.
void setAlphaValue(QWidget* widget, double alpha);
double alphaValue(const QWidget* widget);

} // namespace platform
