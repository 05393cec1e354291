// A generated book as heavy per page as a real reference manual: A4 pages of two justified columns of small
// text in real embedded fonts (serif body, sans headings, italic terms, monospaced examples), a running
// head and a page number, words broken with a hyphen at line ends. The words come from a fixed vocabulary
// in a fixed pseudo-random order, so every run writes the same book.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <QStringList>

#include <random>

namespace bench
{

// Keeps state across pages: the generator and the hyphenated tail of a line both carry into the
// next page, so pages come out right only when written in order, as write does.
class DenseBook
{
public:
    // Written where the rare word and the phrase over a line break are.
    static constexpr int rareWordPage = 1500;

    // Not among the vocabulary words, so it appears only where nextWord returns it, possibly split
    // over two lines by a hyphen.
    static QString rareWord() { return QStringLiteral("ingensteds"); }

    // Returns false when the painter cannot begin on the file or a further page cannot be added,
    // else whether the painter ended without error; a pageCount below 1 skips the loop.
    static bool write(const QString& path, int pageCount)
    {
        QPdfWriter writer(path);
        // At 72 dots per inch one device unit is one point, so the A4 page is 595 by 842 and the
        // layout numbers below are in points.
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setTitle(QStringLiteral("Referansehåndbok"));
        QPainter painter;
        if (!painter.begin(&writer))
            return false;
        DenseBook book(painter);
        for (int page = 1; page <= pageCount; ++page) {
            if (page > 1 && !writer.newPage())
                return false;
            book.writePage(page);
        }
        return painter.end();
    }

private:
    explicit DenseBook(QPainter& painter)
        : m_painter(painter)
        , m_body(QStringLiteral("DejaVu Serif"))
        , m_term(QStringLiteral("DejaVu Serif"))
        , m_heading(QStringLiteral("DejaVu Sans"))
        , m_code(QStringLiteral("DejaVu Sans Mono"))
        , m_random(2415)
    {
        m_body.setPixelSize(8);
        m_term.setPixelSize(8);
        m_term.setItalic(true);
        m_heading.setPixelSize(10);
        m_heading.setBold(true);
        m_code.setPixelSize(7);
        const QString text = QStringLiteral(
            "fjellet ved fjorden gikk stien opp mot toppen der snøskredene går om våren og innstillingene "
            "for hver enhet lagres i konfigurasjonsfilen når programmet avsluttes kommandoen skriver ut "
            "verdien av parameteren til standard utdata med mindre et annet mål er oppgitt brukeren kan "
            "endre rekkefølgen på feltene i tabellen ved å dra overskriftene sørvest nordøst på tvers av "
            "grensesnittet hvis tilkoblingen brytes prøver klienten igjen etter et kort opphold og skriver "
            "en melding til loggen Æresord Ørret Ålesund blåbær kjølevæske høyspenningsanlegget "
            "vedlikeholdsintervallet sikkerhetsforskriftene driftsstans");
        m_words = text.split(QLatin1Char(' '));
    }

    QString nextWord(int page, int& wordsOnPage)
    {
        // Counted before the check, so the rare word is the 400th word drawn on that page across
        // both columns; carried fragments are not counted.
        ++wordsOnPage;
        if (page == rareWordPage && wordsOnPage == 400)
            return rareWord();
        return m_words[int(m_random() % unsigned(m_words.size()))];
    }

    void writePage(int page)
    {
        // Page coordinates in points, y growing downward, text drawn on its baseline; each column
        // is (553 − 42 − 14) / 2 = 248.5 wide.
        const double left = 42, right = 553, top = 40, bottom = 800, gap = 14;
        const double columnWidth = (right - left - gap) / 2;
        m_painter.setFont(m_heading);
        m_painter.drawText(
            QPointF(left, top), QStringLiteral("Kapittel %1  Innstillinger og drift").arg(page / 20 + 1));
        m_painter.setFont(m_body);
        m_painter.drawText(QPointF(right - 40, bottom + 20), QStringLiteral("Side %1").arg(page));
        int wordsOnPage = 0;
        for (int column = 0; column < 2; ++column) {
            const double x = left + column * (columnWidth + gap);
            double y = top + 24;
            int lineInColumn = 0;
            while (y < bottom) {
                if (lineInColumn % 24 == 12) {
                    m_painter.setFont(m_heading);
                    m_painter.drawText(
                        QPointF(x, y), QStringLiteral("%1.%2 Oppsett av enheten").arg(page).arg(column + 1));
                    y += 14;
                } else if (lineInColumn % 24 == 20) {
                    m_painter.setFont(m_code);
                    m_painter.drawText(
                        QPointF(x + 8, y), QStringLiteral("lesora --enhet=%1 --logg=/var/log/drift.log").arg(page));
                    y += 9.5;
                } else {
                    writeLine(page, wordsOnPage, x, y, columnWidth);
                    y += 9.5;
                }
                ++lineInColumn;
            }
        }
    }

    // One justified line of words, the last one broken with a hyphen when it does not fit whole.
    void writeLine(int page, int& wordsOnPage, double x, double y, double width)
    {
        struct Placed {
            QString text;
            bool term;
        };
        std::vector<Placed> line;
        const QFontMetricsF body(m_body), term(m_term);
        const double space = body.horizontalAdvance(QLatin1Char(' '));
        double used = 0;
        // The tail of a word split at the end of the previous line, even one on the page or column
        // before, opens this line in body type.
        if (!m_carry.isEmpty()) {
            line.push_back({ m_carry, false });
            used = body.horizontalAdvance(m_carry);
            m_carry.clear();
        }
        while (true) {
            const QString word = nextWord(page, wordsOnPage);
            // Drawn for each word, after the word itself, so about one word in nine is italic and
            // most words use two generator values.
            const bool isTerm = m_random() % 9 == 0;
            const QFontMetricsF& metrics = isTerm ? term : body;
            const double advance = metrics.horizontalAdvance(word);
            const double room = width - used - (line.empty() ? 0 : space);
            if (advance <= room) {
                line.push_back({ word, isTerm });
                used += advance + (line.size() > 1 ? space : 0);
                continue;
            }
            // Broken where the head with its hyphen fits, when at least three letters stay on either side.
            int cut = int(word.size()) - 3;
            while (cut >= 3 && metrics.horizontalAdvance(word.left(cut) + QLatin1Char('-')) > room)
                --cut;
            // Italic terms are never split; they, and words with no fitting head, move whole to
            // the next line.
            if (cut >= 3 && !isTerm) {
                line.push_back({ word.left(cut) + QLatin1Char('-'), false });
                m_carry = word.mid(cut);
            } else {
                m_carry = word;
            }
            break;
        }
        double natural = 0;
        for (const Placed& word : line)
            natural += (word.term ? term : body).horizontalAdvance(word.text);
        // The leftover width is shared by the gaps, so every line, hyphenated ones too, ends flush
        // right: three words 200 points wide in 248.5 get gaps of 24.25.
        const double stretch = line.size() > 1 ? (width - natural) / double(line.size() - 1) : space;
        double at = x;
        for (const Placed& word : line) {
            m_painter.setFont(word.term ? m_term : m_body);
            m_painter.drawText(QPointF(at, y), word.text);
            at += (word.term ? term : body).horizontalAdvance(word.text) + stretch;
        }
    }

    QPainter& m_painter;
    QFont m_body;
    QFont m_term;
    QFont m_heading;
    QFont m_code;
    QStringList m_words;
    QString m_carry;
    std::minstd_rand m_random;
};

} // namespace bench
