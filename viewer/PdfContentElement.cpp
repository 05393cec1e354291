#include "viewer/PdfContentElement.h"

#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <locale.h>

namespace
{

qsizetype skipSpace(QStringView text)
{
    qsizetype at = 0;
    while (at < text.size() && text[at].isSpace())
        ++at;
    return at;
}

qsizetype skipDigits(QStringView text, qsizetype at)
{
    while (at < text.size() && text[at] >= u'0' && text[at] <= u'9')
        ++at;
    return at;
}

} // namespace

QRectF PdfContentElement::boxStringToCGRect(QStringView boxString)
{
    float numbers[4];
    int count = 0;
    for (const QStringView part : boxString.tokenize(u' ')) {
        if (count == 4)
            return QRectF();
        const double number = leadingNumber(part);
        // Beyond the range of a float a number is no place on a page.
        if (!(std::abs(number) <= double(std::numeric_limits<float>::max())))
            return QRectF();
        numbers[count++] = float(number);
    }
    if (count != 4)
        return QRectF();
    const float x = std::min(numbers[0], numbers[2]);
    const float y = std::min(numbers[1], numbers[3]);
    const float width = std::max(numbers[0], numbers[2]) - x;
    const float height = std::max(numbers[1], numbers[3]) - y;
    if (!std::isfinite(width) || !std::isfinite(height))
        return QRectF();
    return QRectF(x, y, width, height);
}

qint32 PdfContentElement::pageNumberValue() const
{
    return pageNumber ? leadingInteger(*pageNumber) : 0;
}

double PdfContentElement::leadingNumber(QStringView text)
{
    const qsizetype start = skipSpace(text);
    qsizetype at = start;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-'))
        ++at;
    const qsizetype integerEnd = skipDigits(text, at);
    qsizetype end = integerEnd;
    bool digits = integerEnd > at;
    if (end < text.size() && text[end] == u'.') {
        const qsizetype fractionEnd = skipDigits(text, end + 1);
        digits = digits || fractionEnd > end + 1;
        end = fractionEnd;
    }
    if (!digits)
        return 0;
    if (end < text.size() && (text[end] == u'e' || text[end] == u'E')) {
        qsizetype exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == u'+' || text[exponent] == u'-'))
            ++exponent;
        const qsizetype exponentEnd = skipDigits(text, exponent);
        if (exponentEnd > exponent)
            end = exponentEnd;
    }
    // Only ASCII was taken: it is read the same in every locale. A plus sign is no part of the form read.
    QVarLengthArray<char, 64> number;
    for (qsizetype from = text[start] == u'+' ? start + 1 : start; from < end; ++from)
        number.append(char(text[from].unicode()));
    double value = 0;
    const std::from_chars_result read = std::from_chars(number.cbegin(), number.cend(), value);
    if (read.ec == std::errc() && read.ptr == number.cend())
        return value;
    // Beyond the range of a double: an infinity or 0, as the C library rounds it.
    number.append('\0');
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    return strtod_l(number.constData(), nullptr, cLocale);
}

qint32 PdfContentElement::leadingInteger(QStringView text)
{
    qsizetype at = skipSpace(text);
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) {
        negative = text[at] == u'-';
        ++at;
    }
    qint64 value = 0;
    constexpr qint64 limit = qint64(std::numeric_limits<qint32>::max()) + 1;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at)
        value = std::min(value * 10 + (text[at].unicode() - u'0'), limit);
    value = negative ? -value : value;
    return qint32(std::clamp<qint64>(value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}
