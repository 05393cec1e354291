/*
 * Reads the deployment addresses and the cookie domain from the current settings, and holds the
 * small stateless helpers the rest of the program shares: form encoding of text, bounded number
 * parsing, the program's own errors, image scaling and the move between page and box coordinates.
 */
#include "app/Common.h"

#include "platform/Settings.h"

#include <QPainter>

#include <cmath>

QString serverRequestBaseUrlString()
{
    return platform::Settings::current().serverBaseUrl;
}

QString appUpdateUrlString()
{
    return platform::Settings::current().appUpdateUrl;
}

QString websiteUrlString()
{
    return platform::Settings::current().websiteUrl;
}

QString supportMailtoUrlString()
{
    return platform::Settings::current().supportMailtoUrl;
}

QString httpSessionCookieDomain()
{
    return platform::Settings::current().sessionCookieDomain;
}

QString urlEncodedString(const QString& text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QByteArray encoded;
    encoded.reserve(bytes.size() * 3);
    // Works on the UTF-8 bytes, so a character outside ASCII becomes several escapes: "é" is the
    // two bytes C3 A9 and comes out as "%C3%A9".
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '.' || byte == '_' || byte == '~') {
            encoded.append(c);
        } else if (byte == ' ') {
            encoded.append('+');
        } else {
            encoded.append('%');
            // The high four bits pick the first digit and the low four the second: the byte 0x2F
            // becomes "%2F".
            encoded.append(hex[byte >> 4]);
            encoded.append(hex[byte & 0x0F]);
        }
    }
    // Every byte appended is ASCII, so reading them as Latin-1 gives the same characters.
    return QString::fromLatin1(encoded);
}

std::optional<qint32> numberFromString(const QString& text)
{
    bool ok = false;
    // Parsed as 64-bit so that a number too large for int32 can be told apart and turned away
    // here; surrounding spaces are trimmed first, so " 42 " gives 42 and "2147483648" gives none.
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    if (!ok || value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(value);
}

platform::Error errorWithLesoraCode(int code)
{
    // The message stays null; the code alone tells the program's errors apart within its domain.
    return platform::Error{lesoraErrorDomain, code, QString()};
}

QImage resizedImageWithSize(const QImage& image, double width, double height)
{
    // The int conversion truncates the size toward zero, while the drawing below uses the exact
    // doubles.
    QImage resized(QSize(int(width), int(height)), QImage::Format_ARGB32_Premultiplied);
    resized.fill(Qt::transparent);
    QPainter painter(&resized);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Source composition copies the image's alpha as it is instead of blending it over the
    // transparent fill.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRectF(0, 0, width, height), image);
    return resized;
}

QImage resizedImageByScale(const QImage& image, double scale)
{
    if (scale == 1.0)
        return image;
    // The product is narrowed to float and then rounded: a 101-pixel side at scale 0.5 gives 50.5
    // and becomes 51.
    const auto side = [scale](int length) { return std::round(static_cast<float>(length * scale)); };
    return resizedImageWithSize(image, side(image.width()), side(image.height()));
}

QColor NSColorFromAnnotationColor(qint32 color)
{
    switch (color) {
    case 1:
        return QColor::fromRgbF(1.0, 0.0, 0.0);
    case 2:
        return QColor::fromRgbF(1.0, 0.5, 0.0);
    case 3:
        return QColor::fromRgbF(1.0, 1.0, 0.0);
    case 4:
        return QColor::fromRgbF(0.34, 0.67, 0.05);
    case 5:
        return QColor::fromRgbF(0.13, 0.54, 0.96);
    default:
        return QColor::fromRgbF(0.0, 0.0, 0.0, 0.0);
    }
}

bool AnnotationTypeCanBeResized(qint32 type)
{
    return type == 2 || type == 3;
}

QPointF NSPointFromMediaBoxToCropBox(QPointF point, const QRectF& box)
{
    // Subtracts the box's origin: the point (110, 220) in a box at (10, 20) becomes (100, 200);
    // the converse below adds it back.
    return point - QPointF(box.x(), box.y());
}

QPointF NSPointFromCropBoxToMediaBox(QPointF point, const QRectF& box)
{
    return point + QPointF(box.x(), box.y());
}
