#pragma once

#include <QtGlobal>

class ColorPanelViewController;

// Hears which colour was chosen in the colour panel.
class ColorPanelViewControllerDelegate
{
public:
    virtual void colorPanelViewControllerDidSelectAnnotationColor(ColorPanelViewController* panel, qint32 color) = 0;

protected:
    virtual ~ColorPanelViewControllerDelegate() = default;
};
