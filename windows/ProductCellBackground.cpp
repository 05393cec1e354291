/*
 * Paints a card over the whole widget with 6-pixel corners. Each outline is inset by half its pen
 * width, 1 for the focused 2-pixel highlight and 0.5 for the 1-pixel lightened Mid pen, so the
 * stroke stays inside the widget.
 */
#include "windows/ProductCellBackground.h"

#include <QPainter>
#include <QWidget>

void paintProductCellBackground(QWidget* cell)
{
    QPainter painter(cell);
    painter.setRenderHint(QPainter::Antialiasing);
    if (cell->hasFocus()) {
        painter.setPen(QPen(cell->palette().color(QPalette::Highlight), 2.0));
        painter.setBrush(cell->palette().color(QPalette::Base));
        painter.drawRoundedRect(QRectF(cell->rect()).adjusted(1.0, 1.0, -1.0, -1.0), 6.0, 6.0);
        return;
    }
    painter.setPen(QPen(cell->palette().color(QPalette::Mid).lighter(125), 1.0));
    painter.setBrush(cell->palette().color(QPalette::Base));
    painter.drawRoundedRect(QRectF(cell->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6.0, 6.0);
}
