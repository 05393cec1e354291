#include "platform/pdf/PageNotice.h"

#include <QPainter>

namespace platform
{

namespace
{

    const QColor noticeColour(85, 85, 85);
    // The notice keeps this share of the page's width free on either side, and wraps within the rest.
    constexpr double sideShare = 0.08;

} // namespace

QString PageNotice::text()
{
    return QStringLiteral("Denne siden kan ikke vises.");
}

void PageNotice::paint(QPainter& painter, const QRectF& page)
{
    painter.save();
    painter.fillRect(page, Qt::white);
    QFont font = painter.font();
    font.setPointSizeF(font.pointSizeF() * 1.25);
    painter.setFont(font);
    painter.setPen(noticeColour);
    const double side = page.width() * sideShare;
    painter.drawText(page.adjusted(side, 0, -side, 0), Qt::AlignCenter | Qt::TextWordWrap, text());
    painter.restore();
}

} // namespace platform
