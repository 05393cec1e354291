/*
 * Reads numbers out of the texts of a read-aloud index: a box string of four numbers separated by
 * spaces becomes a rectangle, and a text's leading decimal or integer becomes a number. Templates
 * serve both QStringView and Latin-1 views alike. numberExtent finds the span of a number,
 * numberFrom converts that ASCII span without regard to locale, and boxOf splits the string,
 * checks that each number fits in a float, and orders the corners.
 */
#include "viewer/PdfContentElement.h"

#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>

#include <locale.h>

namespace
{

template <typename Text> char16_t unit(Text text, qsizetype at)
{
    // A Latin-1 character converts through QChar to the same UTF-16 unit.
    return QChar(text[at]).unicode();
}

template <typename Text> qsizetype skipSpace(Text text)
{
    qsizetype at = 0;
    while (at < text.size() && QChar(text[at]).isSpace())
        ++at;
    return at;
}

template <typename Text> qsizetype skipDigits(Text text, qsizetype at)
{
    while (at < text.size() && unit(text, at) >= u'0' && unit(text, at) <= u'9')
        ++at;
    return at;
}

// Where the number a text begins with lies in it, after any white space; an empty extent when there is none.
template <typename Text> std::pair<qsizetype, qsizetype> numberExtent(Text text)
{
    const qsizetype start = skipSpace(text);
    qsizetype at = start;
    // Traced on " -1.5e3x": start 1, the integer ends at 3, the fraction at 5, and the exponent at
    // 7, so the extent is {1, 7}.
    if (at < text.size() && (unit(text, at) == u'+' || unit(text, at) == u'-'))
        ++at;
    const qsizetype integerEnd = skipDigits(text, at);
    qsizetype end = integerEnd;
    bool digits = integerEnd > at;
    if (end < text.size() && unit(text, end) == u'.') {
        const qsizetype fractionEnd = skipDigits(text, end + 1);
        // ".5" and "5." both hold digits; a lone "." does not, and gives no number.
        digits = digits || fractionEnd > end + 1;
        end = fractionEnd;
    }
    if (!digits)
        return { 0, 0 };
    if (end < text.size() && (unit(text, end) == u'e' || unit(text, end) == u'E')) {
        qsizetype exponent = end + 1;
        if (exponent < text.size() && (unit(text, exponent) == u'+' || unit(text, exponent) == u'-'))
            ++exponent;
        const qsizetype exponentEnd = skipDigits(text, exponent);
        // An "e" with no digits after it is left out: "2e" reads as 2.
        if (exponentEnd > exponent)
            end = exponentEnd;
    }
    return { start, end };
}

// A number of ASCII characters, read the same in every locale. A plus sign is no part of the form read.
double numberFrom(const char* begin, const char* end)
{
    // std::from_chars does not accept a leading plus sign.
    if (*begin == '+')
        ++begin;
    double value = 0;
    // The read succeeds only if it takes the whole span.
    const std::from_chars_result read = std::from_chars(begin, end, value);
    if (read.ec == std::errc() && read.ptr == end)
        return value;
    // Beyond the range of a double: an infinity or 0, as the C library rounds it.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    // Unlike plain strtod, strtod_l in the C locale reads "." as the decimal point whatever the
    // process's locale.
    return strtod_l(std::string(begin, end).c_str(), nullptr, cLocale);
}

double leadingNumberIn(QStringView text)
{
    const auto [start, end] = numberExtent(text);
    if (start == end)
        return 0;
    // The span holds only ASCII (digits, sign, point, e), so narrowing each unit to char is exact.
    QVarLengthArray<char, 64> number;
    for (qsizetype at = start; at < end; ++at)
        number.append(char(text[at].unicode()));
    return numberFrom(number.cbegin(), number.cend());
}

double leadingNumberIn(QLatin1StringView text)
{
    const auto [start, end] = numberExtent(text);
    // Latin-1 bytes are read in place, without a copy.
    return start == end ? 0 : numberFrom(text.data() + start, text.data() + end);
}

template <typename Text> QRectF boxOf(Text boxString)
{
    float numbers[4];
    int count = 0;
    // The bound includes size so that text after a last space still forms a part: "1 2 3 4 " gives
    // a fifth, empty part and a null rectangle.
    for (qsizetype from = 0; from <= boxString.size(); ++from) {
        qsizetype space = boxString.indexOf(QLatin1Char(' '), from);
        if (space < 0)
            space = boxString.size();
        // A fifth part refuses the string before it is read.
        if (count == 4)
            return QRectF();
        // Only the number a part begins with counts: "3px" reads as 3.
        const double number = leadingNumberIn(boxString.sliced(from, space - from));
        // Beyond the range of a float a number is no place on a page.
        if (!(std::abs(number) <= double(std::numeric_limits<float>::max())))
            return QRectF();
        numbers[count++] = float(number);
        from = space;
    }
    if (count != 4)
        return QRectF();
    // Corners may come in either order: "10 20 4 8" gives x 4, y 8, width 6, height 12.
    const float x = std::min(numbers[0], numbers[2]);
    const float y = std::min(numbers[1], numbers[3]);
    const float width = std::max(numbers[0], numbers[2]) - x;
    const float height = std::max(numbers[1], numbers[3]) - y;
    // Subtracting two finite floats can overflow: -3e38 and 3e38 give a width beyond the float
    // range, and a null rectangle.
    if (!std::isfinite(width) || !std::isfinite(height))
        return QRectF();
    return QRectF(x, y, width, height);
}

} // namespace

QRectF PdfContentElement::boxStringToCGRect(QStringView boxString)
{
    return boxOf(boxString);
}

QRectF PdfContentElement::boxStringToCGRect(QLatin1StringView boxString)
{
    return boxOf(boxString);
}

qint32 PdfContentElement::pageNumberValue() const
{
    // An absent page number reads as 0.
    return pageNumber ? leadingInteger(*pageNumber) : 0;
}

double PdfContentElement::leadingNumber(QStringView text)
{
    return leadingNumberIn(text);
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
    // The limit is 2^31, so that -2147483648 survives negation; a positive value that reaches it
    // is clamped to 2147483647.
    constexpr qint64 limit = qint64(std::numeric_limits<qint32>::max()) + 1;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at)
        value = std::min(value * 10 + (text[at].unicode() - u'0'), limit);
    value = negative ? -value : value;
    return qint32(std::clamp<qint64>(value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}
