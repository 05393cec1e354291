#include "platform/ui/AlphaValue.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

namespace platform
{

void setAlphaValue(QWidget* widget, double alpha)
{
    // A fully opaque widget draws straight to the screen, without the effect's extra pass.
    if (alpha >= 1.0) {
        widget->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(alpha);
}

double alphaValue(const QWidget* widget)
{
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(widget->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

} // namespace platform
