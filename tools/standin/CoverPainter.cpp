/*
 * Paints a cover into an RGB image (background, a lighter frame, a bold title sized to fit and the
 * author along the foot) and returns it as PNG bytes.
 */
#include "tools/standin/CoverPainter.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace standin
{

QByteArray CoverPainter::png(const QString& title, const QString& author, const QColor& background, const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(background);
    {
        // The painter lives in its own block so that painting has ended before the image is
        // encoded below.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // With the default 400×560 size the margin is 40, so the text area runs from x 40 to 360
        // and y 40 to 520.
        const int margin = size.width() / 10;
        const QRect inner = image.rect().adjusted(margin, margin, -margin, -margin);

        painter.setPen(QPen(background.lighter(160), size.width() / 80.0));
        // The frame lies half a margin outside the text area: 20 px from each edge at the default
        // size.
        painter.drawRect(inner.adjusted(-margin / 2, -margin / 2, margin / 2, margin / 2));

        // Light backgrounds (lightness above 140) get black text and darker ones white.
        const QColor ink = background.lightness() > 140 ? Qt::black : Qt::white;
        painter.setPen(ink);
        // The title's font shrinks until its longest word fits across the cover.
        const QRect titleArea = inner.adjusted(0, inner.height() / 6, 0, -inner.height() / 4);
        const int titleFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
        QFont titleFont;
        titleFont.setBold(true);
        // Starts at a twelfth of the height (46 px at 560) and shrinks until the wrapped title
        // fits. If nothing fits, the loop stops with the font at 7 px, the last size it set.
        for (int pixels = size.height() / 12; pixels > 6; --pixels) {
            titleFont.setPixelSize(pixels);
            const QRect needed = QFontMetrics(titleFont).boundingRect(titleArea, titleFlags, title);
            if (needed.width() <= titleArea.width() && needed.height() <= titleArea.height())
                break;
        }
        painter.setFont(titleFont);
        painter.drawText(titleArea, titleFlags, title);

        QFont authorFont;
        // A 22nd of the height: 25 px at the default size.
        authorFont.setPixelSize(size.height() / 22);
        painter.setFont(authorFont);
        painter.drawText(inner, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap, author);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace standin
