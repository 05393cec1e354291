/*
 * Tests two parsers of `PdfContentElement`. `boxStringToCGRect` reads four numbers, separated by
 * single spaces, into a rectangle. `pageNumberValue` reads the integer at the start of an
 * element's page-number text. Each test runs a table of inputs against the results expected from
 * them.
 */
#include "viewer/PdfContentElement.h"

#include <gtest/gtest.h>

#include <limits>

TEST(PdfContentElement, BoxStringsAreFourNumbersSeparatedBySingleSpaces)
{
    // Each text gives two corners in either order, so "10 20 5 40" and "5 40 10 20" both give x 5
    // and y 20, with width 10−5 = 5 and height 40−20 = 20. A leading tab is read, but a leading,
    // doubled or trailing space gives a null rectangle.
    struct Case {
        const char* text;
        QRectF rect; // null: neither drawn nor pressed
    } cases[] = {
        { "10 20 5 40", QRectF(5, 20, 5, 20) },
        { "5 40 10 20", QRectF(5, 20, 5, 20) },
        { "10 20 10 40", QRectF(10, 20, 0, 20) },
        { "-3.5 2e1 4 .5", QRectF(-3.5, 0.5, 7.5, 19.5) },
        { "\t10 20 5 40", QRectF(5, 20, 5, 20) },
        { "10pt 20 5 40", QRectF(5, 20, 5, 20) },
        // A part that begins with no number is 0.
        { "abc 20 5 40", QRectF(0, 20, 5, 20) },
        { "nan 20 5 40", QRectF(0, 20, 5, 20) },
        { "10  20 5 40", QRectF() },
        { "10 20 5 40 ", QRectF() },
        { " 10 20 5 40", QRectF() },
        { "10 20 5", QRectF() },
        { "", QRectF() },
        // Beyond single precision: no rectangle at all.
        { "1e39 20 5 40", QRectF() },
        { "-3e38 20 3e38 40", QRectF() },
        { "1e999 20 5 40", QRectF() },
    };
    // Each case is parsed from a `QString` and then from a Latin-1 view of the same text, and the
    // two results must match.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QRectF rect = PdfContentElement::boxStringToCGRect(QString::fromLatin1(c.text));
        // Read as Latin-1 characters in place, the same.
        EXPECT_EQ(PdfContentElement::boxStringToCGRect(QLatin1StringView(c.text)), rect);
        // Only nullness is compared as a whole. The four fields are then compared in single
        // precision, because that is how the parser holds them.
        EXPECT_EQ(rect.isNull(), c.rect.isNull());
        if (!c.rect.isNull()) {
            EXPECT_FLOAT_EQ(float(rect.x()), float(c.rect.x()));
            EXPECT_FLOAT_EQ(float(rect.y()), float(c.rect.y()));
            EXPECT_FLOAT_EQ(float(rect.width()), float(c.rect.width()));
            EXPECT_FLOAT_EQ(float(rect.height()), float(c.rect.height()));
        }
    }
    // Held in single precision, as the format says.
    EXPECT_EQ(PdfContentElement::boxStringToCGRect(u"0.1 0 1 1").x(), double(0.1f));
}

TEST(PdfContentElement, ThePageNumberIsTheIntegerItsTextBeginsWith)
{
    // A leading space and a sign are accepted. Text that starts with anything else, an empty text
    // and an absent text all give 0. Numbers beyond 32 bits are clamped to the `qint32` limits.
    struct Case {
        std::optional<QString> text;
        qint32 value;
    } cases[] = {
        { QString("7"), 7 },
        { QString("07"), 7 },
        { QString(" 12 b"), 12 },
        { QString("+3"), 3 },
        { QString("-3"), -3 },
        { QString("x7"), 0 },
        { QString(""), 0 },
        { std::nullopt, 0 },
        { QString("99999999999"), std::numeric_limits<qint32>::max() },
        { QString("-99999999999"), std::numeric_limits<qint32>::min() },
    };
    for (const Case& c : cases) {
        // A fresh element for each case, so no earlier page number carries over.
        PdfContentElement element;
        element.pageNumber = c.text;
        EXPECT_EQ(element.pageNumberValue(), c.value) << c.text.value_or("(absent)").toStdString();
    }
}
