/*
 * Tests AltPdfDocument on small PDFs built in memory. The fixture writes each document as a
 * numbered file in a temporary folder. onePage assembles a catalog, a page tree and a single page
 * with the given media box, rotation, content stream and annotation objects. The tests check
 * rendered image size and pixels under rotation and zoom, null images and invalid sizes for page
 * indices out of range and for images that would be empty or too large, refusal of files that are
 * not PDFs or have no pages, a page count that ignores the tree's /Count, and top-level outlines,
 * including cyclic and very deeply nested ones.
 */
#include "platform/pdf/AltPdfDocument.h"
#include "tests/support/ImageInk.h"
#include "tests/support/OutlinePdf.h"
#include "tests/support/PdfFixture.h"
#include "tests/support/RawPdf.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

class AltPdfDocumentTest : public ::testing::Test
{
protected:
    QString write(const QByteArray& bytes)
    {
        // The prefix increment gives each write within one test a new file: book1.pdf, book2.pdf
        // and so on.
        const QString path = folder.filePath(QStringLiteral("book%1.pdf").arg(++files));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        // The path is returned even when the file could not be written; opening it then fails.
        return path;
    }

    // One page of the media box with content, annotations (whole objects), and turned by `rotation`.
    QString onePage(const QByteArray& mediaBox, const QByteArray& content = {},
        const std::vector<QByteArray>& annotations = {}, int rotation = 0)
    {
        // The references assume rawPdf numbers objects from 1 in list order: catalog 1, page tree
        // 2, page 3, contents 4, annotations from 5.
        std::vector<QByteArray> objects { "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>" };
        QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox " + mediaBox + " /Rotate "
            + QByteArray::number(rotation) + " /Contents 4 0 R";
        QByteArray annots;
        for (size_t i = 0; i < annotations.size(); ++i)
            annots += pdfReference(5 + int(i)) + ' ';
        if (!annotations.empty())
            page += " /Annots [" + annots + "]";
        objects.push_back(page + " >>");
        // Started with a bare "<<", this produces "<< /Length n >>" for the content stream.
        objects.push_back(stream("<<", content));
        objects.insert(objects.end(), annotations.begin(), annotations.end());
        return write(rawPdf(objects));
    }

    static QByteArray stream(const QByteArray& dictionaryStart, const QByteArray& content)
    {
        // For content "abc" this gives "<< /Length 3 >>\nstream\nabc\nendstream", with the length
        // counted in bytes.
        return dictionaryStart + " /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content
            + "\nendstream";
    }

    static bool allWhite(const QImage& image)
    {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != 0xFFFFFFFFu)
                    return false;
        return true;
    }

    QTemporaryDir folder;
    int files = 0;
};

} // namespace

// The page's size in whole points times the zoom, truncated; a page turned by a quarter swaps its sides.
TEST_F(AltPdfDocumentTest, TheImageSizeIsTheWholePointSizeTimesTheZoomAsTheEngineTurnsThePage)
{
    struct Case {
        int rotation;
        double zoom;
        QSize pixels;
    };
    // The 595.9 by 842.3 box counts as 595 by 842 whole points. At zoom 1.5 that is 892.5 by 1263,
    // truncated to 892 by 1263; at 270 degrees and 2.5 the sides swap, giving 2105 by 1487.5,
    // truncated to 1487.
    for (const Case& c :
        { Case { 0, 1.5, { 892, 1263 } }, Case { 0, 4.0, { 2380, 3368 } }, Case { 0, 0.5, { 297, 421 } },
            Case { 90, 1.5, { 1263, 892 } }, Case { 270, 2.5, { 2105, 1487 } }, Case { 180, 1.0, { 595, 842 } } }) {
        SCOPED_TRACE(testing::Message() << c.rotation << " " << c.zoom);
        const auto document = platform::AltPdfDocument::open(onePage("[0 0 595.9 842.3]", {}, {}, c.rotation));
        ASSERT_TRUE(document);
        const QImage image = document->render(0, c.zoom);
        EXPECT_EQ(image.size(), c.pixels);
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
    }
}

TEST_F(AltPdfDocumentTest, AnEmptyPageIsOpaqueWhiteAndContentLandsWhereThePageTurnsIt)
{
    const auto empty = platform::AltPdfDocument::open(onePage("[0 0 200 100]"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(allWhite(empty->render(0, 1.0)));

    // A black square at the lower left of an upright page is at the upper left once the page is turned right.
    const auto turned = platform::AltPdfDocument::open(onePage("[0 0 200 100]", "0 g 0 0 20 20 re f", {}, 90));
    ASSERT_TRUE(turned);
    const QImage image = turned->render(0, 1.0);
    // A 200 by 100 page turned a quarter renders 100 pixels wide and 200 high.
    ASSERT_EQ(image.size(), QSize(100, 200));
    EXPECT_GT(inkAround(image, QPoint(10, 10), 4), 200);
    EXPECT_EQ(inkAround(image, QPoint(90, 190), 4), 0);
}

TEST_F(AltPdfDocumentTest, LinksAndHighlightsAreNotDrawn)
{
    const auto document = platform::AltPdfDocument::open(onePage("[0 0 300 300]", {},
        { "<< /Type /Annot /Subtype /Link /Rect [20 20 120 120] /Border [0 0 12] /C [1 0 0] "
          "/A << /S /URI /URI (https://lesora.example/) >> >>",
            "<< /Type /Annot /Subtype /Highlight /Rect [150 150 280 200] /C [1 1 0] "
            "/QuadPoints [150 200 280 200 150 150 280 150] /AP << /N 6 0 R >> >>",
            stream("<< /Type /XObject /Subtype /Form /BBox [150 150 280 200]", "1 1 0 rg 150 150 130 50 re f") }));
    ASSERT_TRUE(document);
    EXPECT_TRUE(allWhite(document->render(0, 1.0)));
}

TEST_F(AltPdfDocumentTest, APageImageThatWouldBeEmptyFailOrExceedTheCapIsNull)
{
    const auto wide = platform::AltPdfDocument::open(onePage("[0 0 14400 10]"));
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->render(0, 1.0).size(), QSize(14400, 10));
    // 14,400 points at zoom 1.5 would be 21,600 pixels wide.
    EXPECT_TRUE(wide->render(0, 1.5).isNull());

    const auto flat = platform::AltPdfDocument::open(onePage("[0 0 300 0.5]"));
    ASSERT_TRUE(flat);
    // Half a point of height is zero whole points, so even at zoom 4 the image would be empty.
    EXPECT_TRUE(flat->render(0, 4.0).isNull());

    const auto plain = platform::AltPdfDocument::open(onePage("[0 0 300 300]"));
    ASSERT_TRUE(plain);
    // Both indices lie outside the single page.
    EXPECT_TRUE(plain->render(1, 1.0).isNull());
    EXPECT_TRUE(plain->render(-1, 1.0).isNull());
    EXPECT_FALSE(plain->pageSize(1).isValid());
}

TEST_F(AltPdfDocumentTest, AFileThatIsNoPdfOrHasNoPagesDoesNotOpen)
{
    EXPECT_FALSE(platform::AltPdfDocument::open(write("<html>Ingen bok</html>")));
    EXPECT_FALSE(platform::AltPdfDocument::open(folder.filePath(QStringLiteral("missing.pdf"))));
    // A well-formed page tree with no kids does not open.
    EXPECT_FALSE(platform::AltPdfDocument::open(
        write(rawPdf({ "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>" }))));
}

// A page tree whose count says 0 holds no pages for the page engine; this engine counts its pages.
TEST_F(AltPdfDocumentTest, APageTreeCountingNoPagesStillGivesItsPages)
{
    PdfFixture fixture(3);
    QByteArray bytes = fixture.bytes();
    // The fixture's page tree says "/Count 3"; claiming zero must not hide the three pages.
    bytes.replace("/Count 3", "/Count 0");
    const auto document = platform::AltPdfDocument::open(write(bytes));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->pageCount(), 3);
    const QImage image = document->render(2, 1.0);
    ASSERT_FALSE(image.isNull());
    EXPECT_FALSE(allWhite(image));
}

// The top level only, in order, whole titles of any length, the pages of destinations and of go-to actions.
TEST_F(AltPdfDocumentTest, TheOutlineIsItsTopLevelWithWholeTitlesAndThePagesOfDestinationsAndActions)
{
    // 300 copies of 'æ' followed by "slutt", so a cut-off title would lose the ending the
    // comparison needs.
    const QString longTitle = QString(300, QChar(u'æ')) + QStringLiteral("slutt");
    OutlinePdf pdf(5,
        { { QStringLiteral("Innhold"), 1, -1, 1, 3 }, { longTitle, 3, -1, 2, -1, true },
            { QStringLiteral("Nettsted"), 0, -1, -1, -1 }, { QStringLiteral("Under"), 5, 0, -1, -1 } });
    const auto document = platform::AltPdfDocument::open(pdf.path());
    ASSERT_TRUE(document);
    const std::vector<platform::AltPdfOutlineEntry> outline = document->outline();
    // "Under" is nested below another entry, so only the three top-level entries are listed.
    ASSERT_EQ(outline.size(), 3u);
    EXPECT_EQ(outline[0].title, QStringLiteral("Innhold"));
    EXPECT_EQ(outline[0].pageIndex, 0);
    EXPECT_EQ(outline[1].title, longTitle);
    EXPECT_EQ(outline[1].pageIndex, 2);
    EXPECT_EQ(outline[2].title, QStringLiteral("Nettsted"));
    // An entry with no page in the document reports -1.
    EXPECT_EQ(outline[2].pageIndex, -1);
}

// The engine follows an outline's links without end when they form a cycle; the reader stops it and goes on.
TEST_F(AltPdfDocumentTest, CyclicAndEndlesslyNestedOutlinesEndWithTheDocumentStillUsable)
{
    // Both a cycle and a nesting 200000 levels deep must give back at most one entry and leave
    // page 1 renderable.
    for (const auto& entries : { OutlinePdf::cycles(), OutlinePdf::nesting(200000) }) {
        OutlinePdf pdf(2, entries);
        const auto document = platform::AltPdfDocument::open(pdf.path());
        ASSERT_TRUE(document);
        const std::vector<platform::AltPdfOutlineEntry> outline = document->outline();
        EXPECT_LE(outline.size(), 1u);
        EXPECT_FALSE(document->render(1, 1.0).isNull());
    }
    OutlinePdf withoutOutline(1, {});
    const auto none = platform::AltPdfDocument::open(withoutOutline.path());
    ASSERT_TRUE(none);
    // A document without an outline yields an empty list, not an error.
    EXPECT_TRUE(none->outline().empty());
}
