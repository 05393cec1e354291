/*
 * Runs PdfSearch over generated PDFs and checks each reported hit against where the text was
 * drawn. Matches records every match the delegate reports as a page and one rectangle per line,
 * and searchFor starts a search and waits for it to finish. For cases drawn with PdfWriter, boxOf
 * derives expected boxes from Helvetica widths, compared within half a point. Other tests use real
 * fonts with ligatures, letters written with a combining mark, and text rotated to run down the
 * page.
 */
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfSearch.h"
#include "platform/pdf/PdfSearchDelegate.h"
#include "platform/pdf/PdfSelection.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RawPdf.h"
#include "tools/standin/PdfWriter.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <array>

namespace
{

// Every match the search reports: its page and its rectangles.
struct Matches : platform::PdfSearchDelegate {
    std::vector<std::pair<int, std::vector<QRectF>>> found;
    // Cleared at the start of each find, so only the latest search's matches remain.
    void documentDidBeginDocumentFind(platform::PdfSearch*) override { found.clear(); }
    void documentDidBeginPageFind(platform::PdfSearch*, int) override { }
    void documentDidFindMatch(platform::PdfSearch*, const platform::PdfSelection& match) override
    {
        // Each match must lie on one page; a phrase joined across a page break would fail here.
        ASSERT_EQ(match.pages().size(), 1u);
        // One rectangle per line the match covers, in order, so a hit broken over a line end
        // yields two.
        found.emplace_back(match.pages().front(), match.rectsOnPage(match.pages().front()));
    }
    void documentDidEndPageFind(platform::PdfSearch*, int) override { }
    void documentDidEndDocumentFind(platform::PdfSearch*) override { }
};

Matches searchFor(const QString& path, const QString& query)
{
    platform::PdfSearch search(path);
    Matches matches;
    search.setDelegate(&matches);
    search.begin(query);
    // Waits up to 20 seconds, processing events, until the search stops finding; the matches
    // gathered by then are returned.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !search.isFinding(); }, 20000));
    return matches;
}

QString written(QTemporaryDir& dir, const QByteArray& pdf)
{
    const QString path = dir.filePath(QStringLiteral("book.pdf"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(pdf);
    return path;
}

constexpr double fontSize = 14;
constexpr double left = 50;

double baseline(int line)
{
    return 500 - 24 * line;
}

// Pages of lines of Helvetica, one under the other as in a paragraph.
QByteArray pagesOfLines(const std::vector<QStringList>& pages)
{
    standin::PdfWriter writer;
    for (const QStringList& lines : pages) {
        const int page = writer.addPage(QRectF(0, 0, 420, 595));
        for (int line = 0; line < lines.size(); ++line)
            writer.addText(page, { left, baseline(line) }, fontSize, lines[line]);
    }
    return writer.document();
}

// A part of a hit: text that a line holds, and the line.
struct Part {
    int page;
    int line;
    QString text;
};

struct Case {
    const char* what;
    std::vector<QStringList> pages;
    QString query;
    // One entry per expected hit, in the order reported. Each hit lists its parts line by line,
    // and an empty list means the query must find nothing.
    std::vector<std::vector<Part>> hits;
};

// Where the writer put the part's characters, from the font's widths, page space.
QRectF boxOf(const Case& c, const Part& part)
{
    const QString& line = c.pages[size_t(part.page)][part.line];
    // First occurrence, case-sensitive, so a part that also occurs earlier on its line would be
    // measured at the earlier place.
    const qsizetype at = line.indexOf(part.text);
    EXPECT_GE(at, 0) << part.text.toStdString();
    const double x = left + standin::PdfWriter::textWidth(line.left(at), fontSize);
    return QRectF(x, baseline(part.line) - 0.207 * fontSize, standin::PdfWriter::textWidth(part.text, fontSize),
        0.925 * fontSize);
}

void expectNear(const QRectF& actual, const QRectF& expected)
{
    // All four edges must fall within half a point, so both position and extent must match.
    EXPECT_NEAR(actual.left(), expected.left(), 0.5);
    EXPECT_NEAR(actual.right(), expected.right(), 0.5);
    EXPECT_NEAR(actual.top(), expected.top(), 0.5);
    EXPECT_NEAR(actual.bottom(), expected.bottom(), 0.5);
}

const QString softHyphen = QStringLiteral("\u00AD");

} // namespace

TEST(PdfSearchAcrossLines, FindsWhatTheReaderSeesOverLineBreaksOneHitEachWithEveryPart)
{
    // Where a case has two hits, they are expected in document order. For example, fjellet first
    // finds the broken fjel-/let, then FJELLET, which also shows that case is ignored.
    const std::vector<Case> cases = {
        { "a word broken with a hyphen at a line end", { { "Vi gikk opp på fjel-", "let i går, og FJELLET sto der." } },
            "fjellet", { { { 0, 0, "fjel-" }, { 0, 1, "let" } }, { { 0, 1, "FJELLET" } } } },
        { "a word broken with a soft hyphen at a line end",
            { { "Det gikk store snøskre" + softHyphen, "dene i fjor." } }, "snøskredene",
            { { { 0, 0, "snøskre" + softHyphen }, { 0, 1, "dene" } } } },
        { "a soft hyphen within a line", { { "Et snø" + softHyphen + "skred midt i linjen." } }, "snøskred",
            { { { 0, 0, "snø" + softHyphen + "skred" } } } },
        { "a line break without a hyphen does not join a word", { { "Det gikk store snøskre", "dene i fjor." } },
            "snøskredene", {} },
        { "a phrase over a line break", { { "Vi sto lenge på", "toppen av fjellet." } }, "på toppen",
            { { { 0, 0, "på" }, { 0, 1, "toppen" } } } },
        { "a run of white space matches a space or a line break", { { "Der oppe på toppen.", "Vi sto på", "toppen." } },
            "på  \t toppen", { { { 0, 0, "på toppen" } }, { { 0, 1, "på" }, { 0, 2, "toppen" } } } },
        { "a hyphenated compound keeps its hyphen over a break", { { "Vinden kom fra sør-", "vest hele natten." } },
            "sør-vest", { { { 0, 0, "sør-" }, { 0, 1, "vest" } } } },
        { "a hyphen within a line counts", { { "Vinden kom fra sør-vest i natt." } }, "sørvest", {} },
        { "a hyphen within a line matches a hyphen", { { "Vinden kom fra sør-vest i natt." } }, "sør-vest",
            { { { 0, 0, "sør-vest" } } } },
        { "a phrase over a page's last line is not found on the next page",
            { { "Første linje.", "Vi kom helt opp på" }, { "toppen av fjellet.", "Vi sto på toppen lenge." } },
            "på toppen", { { { 1, 1, "på toppen" } } } },
        { "æ, ø and å in either case across a break", { { "Vi møtte Ærlige", "ØRJAN på Blåbær-", "øya i fjor." } },
            "ÆRLIGE ørjan", { { { 0, 0, "Ærlige" }, { 0, 1, "ØRJAN" } } } },
        { "Norwegian letters joined over a hyphen break", { { "Vi møtte Ærlige", "ØRJAN på Blåbær-", "øya i fjor." } },
            "BLÅBÆRØYA", { { { 0, 1, "Blåbær-" }, { 0, 2, "øya" } } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const Matches matches = searchFor(written(dir, pagesOfLines(c.pages)), c.query);
        // A wrong count stops the whole test at that case, leaving later cases unchecked.
        ASSERT_EQ(matches.found.size(), c.hits.size());
        for (size_t hit = 0; hit < c.hits.size(); ++hit) {
            const std::vector<Part>& parts = c.hits[hit];
            // A hit's page is taken from its first part; Matches already asserts that all of a
            // match lies on one page.
            EXPECT_EQ(matches.found[hit].first, parts.front().page);
            ASSERT_EQ(matches.found[hit].second.size(), parts.size());
            for (size_t part = 0; part < parts.size(); ++part)
                expectNear(matches.found[hit].second[part], boxOf(c, parts[part]));
        }
    }
}

TEST(PdfSearchAcrossLines, KeepsFindingLigaturesAndLettersWrittenWithACombiningMark)
{
    QTemporaryDir dir;
    // Real fonts, as an office program writes them: "fl" and "fi" become one ligature glyph each.
    const QString ligatures = dir.filePath(QStringLiteral("ligatures.pdf"));
    // DejaVu Serif at 14 pixels. With resolution 72 below, a pixel is a point, so QFontMetricsF
    // widths are in page points.
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(14);
    {
        QPdfWriter writer(ligatures);
        writer.setResolution(72);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        painter.setFont(font);
        // The trailing hyphen lets ålesundfjorden test a join across the line break with real font
        // output.
        painter.drawText(QPointF(50, 50), QStringLiteral("Filmen fløt fint forbi Ålesund-"));
        painter.drawText(QPointF(50, 70), QStringLiteral("fjorden i fjor."));
    }
    const QFontMetricsF metrics(font);
    // A query, the text before the hit on the line and the text hit.
    const std::vector<std::array<QString, 3>> onFirstLine = { { "FLØT", "Filmen ", "fløt" },
        { "fint", "Filmen fløt ", "fint" }, { "filmen fløt fint", "", "Filmen fløt fint" } };
    // Only horizontal placement is compared, within a point: the left edge at 50 plus the width of
    // the text before, and the width of the hit text.
    for (const auto& [query, before, hitText] : onFirstLine) {
        SCOPED_TRACE(query.toStdString());
        const Matches matches = searchFor(ligatures, query);
        ASSERT_EQ(matches.found.size(), 1u);
        ASSERT_EQ(matches.found[0].second.size(), 1u);
        const QRectF hit = matches.found[0].second[0];
        EXPECT_NEAR(hit.left(), 50 + metrics.horizontalAdvance(before), 1.0);
        EXPECT_NEAR(hit.width(), metrics.horizontalAdvance(hitText), 1.0);
    }
    const Matches broken = searchFor(ligatures, QStringLiteral("ålesundfjorden"));
    ASSERT_EQ(broken.found.size(), 1u);
    // Two rectangles: Ålesund- on the first line and fjorden on the second.
    EXPECT_EQ(broken.found[0].second.size(), 2u);

    // A writer that gives "å" and "Å" as the letter and a combining ring: one glyph, two characters.
    const QByteArray content = "BT /F1 14 Tf 50 500 Td (Han s\xE5gen ved \xC5lesund.) Tj ET";
    const QString decomposed = written(dir,
        rawPdfWithMappedCharacters(content, "2 beginbfchar <E5> <0061030A> <C5> <0041030A> endbfchar"));
    const std::vector<std::array<QString, 3>> decomposedCases
        = { { "SÅGEN", "Han ", "sågen" }, { "ålesund", "Han sågen ved ", "Ålesund" }, { "så", "Han ", "så" } };
    for (const auto& [query, before, hitText] : decomposedCases) {
        SCOPED_TRACE(query.toStdString());
        const Matches matches = searchFor(decomposed, query);
        ASSERT_EQ(matches.found.size(), 1u);
        ASSERT_EQ(matches.found[0].second.size(), 1u);
        // Widths come from PdfWriter's Helvetica table, because this content stream sets Helvetica
        // at 14.
        EXPECT_NEAR(matches.found[0].second[0].left(), 50 + standin::PdfWriter::textWidth(before, fontSize), 0.5);
        EXPECT_NEAR(matches.found[0].second[0].width(), standin::PdfWriter::textWidth(hitText, fontSize), 0.5);
    }
}

TEST(PdfSearchAcrossLines, MarksTextThatRunsDownThePageAlongItsLines)
{
    // Two lines of a table turned on its page: the text runs down, the second line left of the first.
    const QByteArray content = "BT /F1 14 Tf 0 -1 1 0 300 500 Tm (Ned mot fjel-) Tj ET\n"
                               "BT /F1 14 Tf 0 -1 1 0 276 500 Tm (let gikk vi.) Tj ET\n";
    QTemporaryDir dir;
    const QString path = written(dir,
        rawPdf({ "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 420 595] /Resources << /Font << /F1 4 0 R >> >> "
            "/Contents 5 0 R >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
            "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream" }));
    const auto document = platform::PdfDocument::open(path);
    ASSERT_TRUE(document);
    // Looks up a word's box as the engine reports it; a missing word records a failure and returns
    // an empty rectangle.
    const auto boxOf = [&](const QString& word) {
        for (const platform::PdfTextBox& box : document->textBoxes(0))
            if (box.text == word)
                return box.bounds;
        ADD_FAILURE() << word.toStdString();
        return QRectF();
    };

    const Matches broken = searchFor(path, QStringLiteral("fjellet"));
    ASSERT_EQ(broken.found.size(), 1u);
    ASSERT_EQ(broken.found[0].second.size(), 2u);
    // Each part must match the engine's box for the whole word, fjel- and then let, line by line.
    expectNear(broken.found[0].second[0], boxOf(QStringLiteral("fjel-")));
    expectNear(broken.found[0].second[1], boxOf(QStringLiteral("let")));

    // Within a word, where the engine's own search puts it.
    const Matches part = searchFor(path, QStringLiteral("ikk"));
    ASSERT_EQ(part.found.size(), 1u);
    ASSERT_EQ(part.found[0].second.size(), 1u);
    // The engine's own search gives the reference box for ikk inside gikk.
    const std::vector<QRectF> engine = document->search(0, QStringLiteral("ikk"));
    ASSERT_EQ(engine.size(), 1u);
    expectNear(part.found[0].second[0], engine[0]);
    // Taller than wide: the box follows the text down the page instead of lying across it.
    EXPECT_GT(part.found[0].second[0].height(), part.found[0].second[0].width());
}
