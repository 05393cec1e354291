#pragma once

#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QString>

namespace standin
{

// Draws a product's cover: a coloured page with its title and author, as PNG bytes. Text needs a
// QGuiApplication; the stand-in draws its covers on the thread that builds the sample library.
class CoverPainter
{
public:
    static QByteArray png(
        const QString& title, const QString& author, const QColor& background, const QSize& size = QSize(400, 560));
};

} // namespace standin
