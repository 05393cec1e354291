// A generated technical manual as heavy as a real one: A4 pages of dense justified text in several embedded
// fonts (serif body, sans headings and tables, monospaced listings, bold and italic), running headers and
// footers, rules, tables and boxed listings, two columns a page. The same page count always gives the same
// file.
#pragma once

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QStringList>
#include <QTextLayout>

#include <algorithm>

namespace bench
{

// Draws one page at a time from a single seeded generator, so a page's text depends on every page
// before it; the same page count gives the same book because pages are always drawn in order from
// the first.
class ManualBook
{
public:
    // Writes the manual to the path; false when the file cannot be written.
    static bool write(const QString& path, int pageCount)
    {
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(72);
        writer.setCreator(QStringLiteral("Lesora benchmarks"));
        writer.setTitle(QStringLiteral("Håndbok for måleinstrumenter"));
        QPainter painter;
        if (!painter.begin(&writer))
            return false;
        ManualBook book(painter);
        for (int page = 1; page <= pageCount; ++page) {
            if (page > 1)
                writer.newPage();
            book.drawPage(page);
        }
        // A painter that ends without error but leaves an empty file still counts as a failure.
        return painter.end() && QFile(path).size() > 0;
    }

private:
    // A4 in points, since write sets 72 dots per inch; paragraphs stop laying out lines once one
    // crosses bottom, 782.
    static constexpr double pageWidth = 595;
    static constexpr double pageHeight = 842;
    static constexpr double margin = 56;
    static constexpr double columnGap = 18;
    static constexpr double top = 70;
    static constexpr double bottom = pageHeight - 60;

    explicit ManualBook(QPainter& painter)
        : m_painter(painter)
        , m_random(20260301)
        , m_body(QStringLiteral("DejaVu Serif"))
        , m_bodyItalic(QStringLiteral("Nimbus Roman"))
        , m_heading(QStringLiteral("DejaVu Sans"))
        , m_table(QStringLiteral("Nimbus Sans"))
        , m_code(QStringLiteral("DejaVu Sans Mono"))
        , m_note(QStringLiteral("URW Bookman"))
    {
        m_body.setPointSizeF(8.6);
        m_bodyItalic.setPointSizeF(9);
        m_bodyItalic.setItalic(true);
        m_heading.setPointSizeF(12.5);
        m_heading.setBold(true);
        m_table.setPointSizeF(7.5);
        m_code.setPointSizeF(7.2);
        m_note.setPointSizeF(7.4);
        m_note.setItalic(true);
        // Hinting is turned off so the text layout stays typographically accurate and scalable
        // rather than fitted to a pixel grid.
        for (QFont* font : { &m_body, &m_bodyItalic, &m_heading, &m_table, &m_code, &m_note })
            font->setHintingPreference(QFont::PreferNoHinting);
    }

    QString word()
    {
        // Built once, on the first call, and shared by every book; SkipEmptyParts keeps a doubled
        // space from adding an empty word.
        static const QStringList words = QStringLiteral(
            "måleområdet kalibrering spenning strøm motstand frekvens signalet inngangen utgangen forsterker "
            "nøyaktighet oppløsning temperatur fuktighet trykk sensor sonde kabelen kontakten jording skjerming "
            "støy filter båndbredde samplingsfrekvens omformer register adressen bussen protokoll melding "
            "kvittering tidsavbrudd feilkode tilstand modus innstilling menyen knappen skjermen viseren "
            "batteriet lading strømforsyning sikring vern overspenning isolasjon lekkasjestrøm jordfeil "
            "måling verdien enheten området grensen toleranse avvik korreksjon faktoren tabellen figuren "
            "avsnitt kapittel vedlegg merknad advarsel forsiktig fare apparatet instrumentet brukeren "
            "operatøren teknikeren vedlikehold rengjøring oppbevaring transport montering demontering "
            "og i på til av for med som det er en et ikke kan skal må bør når hvis eller men så at den de "
            "ved fra under over etter før mellom gjennom uten hver alle noen andre første siste neste")
                                             .split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // bounded(n) gives 0 to n − 1, so every word is equally likely.
        return words.at(int(m_random.bounded(quint32(words.size()))));
    }

    QString sentence(int minimum, int maximum)
    {
        // Between minimum and maximum words inclusive: sentence(2, 5) draws bounded(4), 0 to 3,
        // giving 2 to 5 words.
        const int count = minimum + int(m_random.bounded(quint32(maximum - minimum + 1)));
        QString text = word();
        text[0] = text[0].toUpper();
        for (int i = 1; i < count; ++i) {
            text += QLatin1Char(' ') + word();
            // A comma after the 10th, 19th and so on word, since i counts from the second word.
            if (i % 9 == 0)
                text += QLatin1Char(',');
        }
        // One sentence in four ends with a reading in millivolts whose decimals are not padded, so
        // 7 and 5 give (7,5 mV).
        if (m_random.bounded(4u) == 0)
            text += QStringLiteral(" (%1,%2 %3)")
                        .arg(m_random.bounded(1000u))
                        .arg(m_random.bounded(100u))
                        .arg(QStringLiteral("mV"));
        return text + QLatin1Char('.');
    }

    // Lays the text out from y in the column, justified, and returns the y below it; stops at the column's end.
    double paragraph(const QString& text, const QFont& font, double x, double y, double width, double leading)
    {
        // Laid out against the painter's PDF device, so line breaks use the same metrics the page
        // is drawn with.
        QTextLayout layout(text, font, m_painter.device());
        QTextOption option(Qt::AlignJustify);
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        double lineY = 0;
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            line.setPosition(QPointF(0, lineY));
            // leading scales the line height: a 10-point line at 1.02 advances 10.2.
            lineY += line.height() * leading;
            // The line that crosses bottom is already placed and is still drawn; the rest of the
            // text is never laid out and so never appears.
            if (y + lineY > bottom)
                break;
        }
        layout.endLayout();
        m_painter.setPen(Qt::black);
        layout.draw(&m_painter, QPointF(x, y));
        // May lie past bottom, which ends the caller's loop.
        return y + lineY;
    }

    double listing(double x, double y, double width)
    {
        // 4 to 8 lines; with 6 the box is 6 × 9 + 8 = 62 points tall.
        const int lines = 4 + int(m_random.bounded(5u));
        const double lineHeight = 9;
        const double height = lines * lineHeight + 8;
        // A box that would cross bottom is skipped and y comes back unchanged, which drawPage
        // reads as the column being full.
        if (y + height > bottom)
            return y;
        m_painter.fillRect(QRectF(x, y, width, height), QColor(238, 240, 242));
        m_painter.setPen(QPen(QColor(160, 160, 160), 0.5));
        m_painter.drawRect(QRectF(x, y, width, height));
        m_painter.setFont(m_code);
        m_painter.setPen(Qt::black);
        for (int i = 0; i < lines; ++i) {
            // Line number right-aligned in three places, a zero-padded four-digit hex value, then
            // two words filling %3 and %4 at once, a number under 256 and a trailing word.
            const QString code = QStringLiteral("%1 0x%2  %3(%4, %5);  // %6")
                                     .arg(i + 1, 3)
                                     .arg(m_random.bounded(0xffffu), 4, 16, QLatin1Char('0'))
                                     .arg(word(), word())
                                     .arg(m_random.bounded(256u))
                                     .arg(word());
            m_painter.drawText(QPointF(x + 4, y + 10 + i * lineHeight), code);
        }
        return y + height + 8;
    }

    double table(double x, double y, double width)
    {
        const int rows = 5 + int(m_random.bounded(6u));
        const double rowHeight = 10.5;
        if (y + rows * rowHeight > bottom)
            return y;
        // Column starts as shares of the width: the word column takes 34 percent, each number
        // column 22.
        const double columns[] = { 0, 0.34, 0.56, 0.78, 1 };
        m_painter.setFont(m_table);
        for (int row = 0; row < rows; ++row) {
            const double rowY = y + row * rowHeight;
            if (row == 0)
                m_painter.fillRect(QRectF(x, rowY, width, rowHeight), QColor(220, 226, 235));
            m_painter.setPen(Qt::black);
            for (int column = 0; column < 4; ++column) {
                // Decimals are zero-padded to two digits, so 7 and 5 give 7,05.
                const QString cell = column == 0 ? word()
                                                 : QStringLiteral("%1,%2")
                                                       .arg(m_random.bounded(500u))
                                                       .arg(m_random.bounded(100u), 2, 10, QLatin1Char('0'));
                m_painter.drawText(QPointF(x + columns[column] * width + 3, rowY + 8), cell);
            }
            m_painter.setPen(QPen(QColor(120, 120, 120), 0.4));
            m_painter.drawLine(QPointF(x, rowY + rowHeight), QPointF(x + width, rowY + rowHeight));
        }
        return y + rows * rowHeight + 10;
    }

    void drawPage(int page)
    {
        // 24 pages a chapter: pages 1 to 24 are chapter 1, page 25 starts chapter 2.
        const int chapter = 1 + (page - 1) / 24;
        m_painter.setPen(Qt::black);
        m_painter.setFont(m_table);
        m_painter.drawText(
            QPointF(margin, 44), QStringLiteral("Kapittel %1 · Håndbok for måleinstrumenter").arg(chapter));
        m_painter.drawText(
            QRectF(margin, 36, pageWidth - 2 * margin, 10), Qt::AlignRight, QStringLiteral("Side %1").arg(page));
        m_painter.setPen(QPen(Qt::black, 0.6));
        m_painter.drawLine(QPointF(margin, 50), QPointF(pageWidth - margin, 50));
        m_painter.drawLine(QPointF(margin, pageHeight - 46), QPointF(pageWidth - margin, pageHeight - 46));
        m_painter.setFont(m_note);
        // The footer's sentence draws from the generator before the columns do, so moving it would
        // change all the text that follows.
        m_painter.drawText(
            QPointF(margin, pageHeight - 34), QStringLiteral("Revisjon 4.%1 — %2").arg(page % 17).arg(sentence(6, 9)));

        // (595 − 112 − 18) / 2 = 232.5 points per column.
        const double columnWidth = (pageWidth - 2 * margin - columnGap) / 2;
        for (int column = 0; column < 2; ++column) {
            const double x = margin + column * (columnWidth + columnGap);
            double y = top;
            // The first page of each chapter, 1, 25, 49 and on, opens its left column with a
            // 20-point title.
            if (column == 0 && (page - 1) % 24 == 0) {
                m_heading.setPointSizeF(20);
                y = paragraph(QStringLiteral("%1 %2").arg(chapter).arg(sentence(3, 5)), m_heading, x, y + 10,
                        columnWidth, 1.1)
                    + 8;
                // Restored because section headings share m_heading.
                m_heading.setPointSizeF(12.5);
            }
            int block = 0;
            // A column takes no new block within 20 points of bottom.
            while (y < bottom - 20) {
                // Fourteen equally likely kinds: heading, listing, table and italic passage one
                // each, plain paragraphs the other ten.
                const quint32 kind = m_random.bounded(14u);
                const double before = y;
                if (kind == 0)
                    y = paragraph(QStringLiteral("%1.%2 %3").arg(chapter).arg(++block).arg(sentence(2, 5)), m_heading,
                            x, y + 6, columnWidth, 1.1)
                        + 3;
                else if (kind == 1)
                    y = listing(x, y, columnWidth);
                else if (kind == 2)
                    y = table(x, y, columnWidth);
                else if (kind == 3)
                    y = paragraph(sentence(20, 40), m_bodyItalic, x, y, columnWidth, 1.05) + 4;
                else {
                    QString text;
                    // 3 to 7 sentences of 8 to 22 words.
                    for (int i = 0, n = 3 + int(m_random.bounded(5u)); i < n; ++i)
                        text += sentence(8, 22) + QLatin1Char(' ');
                    y = paragraph(text, m_body, x, y, columnWidth, 1.02) + 4;
                }
                // A listing or table that did not fit leaves y where it was, and the column ends
                // there rather than trying another kind of block.
                if (y == before)
                    break;
            }
        }
    }

    QPainter& m_painter;
    QRandomGenerator m_random;
    QFont m_body;
    QFont m_bodyItalic;
    QFont m_heading;
    QFont m_table;
    QFont m_code;
    QFont m_note;
};

} // namespace bench
