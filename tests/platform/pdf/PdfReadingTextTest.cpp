/*
 * Checks that PdfReadingText, fed the engine's word boxes page after page, yields the text a
 * reader sees. Lines and pages run on with a space, and a word split by a hyphen or soft hyphen at
 * a line end is made whole. Soft hyphens within a line vanish, while the hyphens of Nord-Norge and
 * 1990-2000 stay. PdfWriter draws the line cases, and a hand-built PDF with a ToUnicode table
 * supplies ligature glyphs.
 */
#include "platform/pdf/PdfReadingText.h"
#include "platform/pdf/PdfDocument.h"
#include "tests/support/RawPdf.h"
#include "tools/standin/PdfWriter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

QString written(QTemporaryDir& dir, const QByteArray& pdf)
{
    const QString path = dir.filePath(QStringLiteral("book.pdf"));
    QFile file(path);
    // Truncate lets a later call overwrite book.pdf in the same directory; each case here uses its
    // own directory.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(pdf);
    return path;
}

// Pages of lines of Helvetica, one under the other as in a paragraph.
QByteArray pagesOfLines(const std::vector<QStringList>& pages)
{
    standin::PdfWriter writer;
    for (const QStringList& lines : pages) {
        // Each list becomes a 420 by 595 page. Line n sits at baseline 500 - 24n, so the third
        // line is at 452.
        const int page = writer.addPage(QRectF(0, 0, 420, 595));
        for (int line = 0; line < lines.size(); ++line)
            writer.addText(page, { 50, 500.0 - 24 * line }, 14, lines[line]);
    }
    return writer.document();
}

// Every word of the document, page after page, as the engine reads them.
QString readingTextOf(const QString& path)
{
    const auto document = platform::PdfDocument::open(path);
    EXPECT_TRUE(document);
    // Returns empty text when the file won't open, so the case's comparison fails as well instead
    // of going on with a null document.
    if (!document)
        return {};
    platform::PdfReadingText text;
    // All pages feed one PdfReadingText, which is what lets a word broken over a page break be
    // joined.
    for (int page = 0; page < document->pageCount(); ++page)
        for (const platform::PdfTextBox& word : document->textBoxes(page))
            text.append(word);
    return text.text();
}

const QString softHyphen = QStringLiteral("\u00AD");

} // namespace

TEST(PdfReadingText, RunsTheLinesOnAndMakesAWordBrokenAtALineEndWhole)
{
    struct Case {
        const char* what;
        std::vector<QStringList> pages;
        QString read;
    };
    const std::vector<Case> cases = {
        { "lines run on with a space", { { "Vi sto lenge på", "toppen av fjellet." } },
            "Vi sto lenge på toppen av fjellet." },
        { "a word broken with a hyphen", { { "Vi gikk opp på fjel-", "let i går." } },
            "Vi gikk opp på fjellet i går." },
        { "a word broken with a soft hyphen", { { "Det gikk store snøskre" + softHyphen, "dene i fjor." } },
            "Det gikk store snøskredene i fjor." },
        { "a soft hyphen within a line", { { "Et snø" + softHyphen + "skred midt i linjen." } },
            "Et snøskred midt i linjen." },
        { "a compound whose second part is a name keeps its hyphen", { { "Vi så Nord-", "Norge fra toppen." } },
            "Vi så Nord-Norge fra toppen." },
        { "a span of years keeps its hyphen", { { "Vintrene 1990-", "2000 var kalde." } },
            "Vintrene 1990-2000 var kalde." },
        { "a hyphen within a line stays", { { "Vinden kom fra sør-vest i natt." } },
            "Vinden kom fra sør-vest i natt." },
        { "a word broken over a page break", { { "Vi gikk opp på fjel-" }, { "let i går." } },
            "Vi gikk opp på fjellet i går." },
        { "a page break between sentences", { { "Det var kaldt." }, { "Vi gikk hjem." } },
            "Det var kaldt. Vi gikk hjem." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh directory per case keeps each case's file apart.
        QTemporaryDir dir;
        EXPECT_EQ(readingTextOf(written(dir, pagesOfLines(c.pages))), c.read);
    }
}

// A writer that draws "fi" and "fl" with one ligature glyph each, and says so in the font's table of characters.
TEST(PdfReadingText, ReadsALigatureAsItsLetters)
{
    // Codes \x81 and \x82 are the two that the bfchar entries below map. The first line ends in a
    // broken word, so a ligature must also survive the hyphen join.
    const QByteArray content = "BT /F1 14 Tf 50 500 Td (En \x81n tur med \x82y til byens \x82y-) Tj ET\n"
                               "BT /F1 14 Tf 50 476 Td (plass.) Tj ET\n";
    const QByteArray toUnicode = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                 "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                                 "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
                                 "1 begincodespacerange <00> <FF> endcodespacerange\n"
                                 "2 beginbfchar <81> <FB01> <82> <FB02> endbfchar\n"
                                 "endcmap CMapName currentdict /CMap defineresource pop end end\n";
    QTemporaryDir dir;
    // The references 2 0 R through pdfReference(6) assume rawPdf numbers the objects from 1 in
    // list order: catalog, pages, page, font, content, then the ToUnicode table.
    const QString path = written(dir,
        rawPdf({ "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 420 595] /Resources << /Font << /F1 4 0 R >> >> "
            "/Contents 5 0 R >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /ToUnicode "
                + pdfReference(6) + " >>",
            "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
            "<< /Length " + QByteArray::number(toUnicode.size()) + " >>\nstream\n" + toUnicode + "endstream" }));
    const auto document = platform::PdfDocument::open(path);
    ASSERT_TRUE(document);
    // The engine gives the ligatures as such.
    ASSERT_TRUE(document->textBoxes(0).at(1).text.contains(QChar(0xFB01)));

    // Reading text gives each ligature as its letters and joins flyplass across the hyphen, as the
    // expected string shows.
    EXPECT_EQ(readingTextOf(path), QStringLiteral("En fin tur med fly til byens flyplass."));
}
