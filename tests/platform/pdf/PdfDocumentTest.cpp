/*
 * Checks PdfDocument against PdfFixture pages whose boxes, rotation and one placed word are known.
 * Geometry, text boxes and search must agree in page space, and rendering must put ink where the
 * geometry maps the word. The geometry's mapping must also round-trip. Further tests open empty,
 * non-PDF, missing, page-less and truncated files, and read back the outline.
 */
#include "platform/pdf/PdfDocument.h"
#include "tests/support/ImageInk.h"
#include "tests/support/PdfFixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QPointF centre(const QRectF& rect)
{
    return rect.center();
}

} // namespace

TEST(PdfDocument, BoxesRotationTextAndSearchAgreeInPageSpaceOnEveryKindOfPage)
{
    PdfFixture fixture;
    const auto document = platform::PdfDocument::open(fixture.path());
    ASSERT_TRUE(document);
    ASSERT_EQ(document->pageCount(), int(fixture.pages().size()));
    for (int i = 0; i < document->pageCount(); ++i) {
        SCOPED_TRACE(i);
        const PdfFixture::Page& page = fixture.pages()[size_t(i)];
        const platform::PdfPageGeometry& geometry = document->pageGeometry(i);
        EXPECT_EQ(geometry.mediaBox, page.mediaBox);
        EXPECT_EQ(geometry.cropBox, page.cropBox);
        EXPECT_EQ(geometry.rotation, page.rotation);
        EXPECT_TRUE(document->hasPage(i));

        const auto words = document->textBoxes(i);
        // Finds the fixture's word by exact text. Only centres are compared, within 2 points
        // across and 3 down, so box extents may differ without failing.
        const auto word = std::find_if(words.begin(), words.end(), [&](const auto& w) { return w.text == page.word; });
        ASSERT_NE(word, words.end());
        EXPECT_NEAR(centre(word->bounds).x(), centre(page.wordBox).x(), 2.0);
        EXPECT_NEAR(centre(word->bounds).y(), centre(page.wordBox).y(), 3.0);

        // The query is upper-cased, so getting exactly one hit requires search to ignore case.
        const auto hits = document->search(i, page.word.toUpper());
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_NEAR(centre(hits[0]).x(), centre(page.wordBox).x(), 2.0);
        EXPECT_NEAR(centre(hits[0]).y(), centre(page.wordBox).y(), 3.0);
    }
}

TEST(PdfDocument, RendersThePageAsDisplayedWithTheWordWhereTheGeometryPutsIt)
{
    PdfFixture fixture;
    const auto document = platform::PdfDocument::open(fixture.path());
    ASSERT_TRUE(document);
    for (int i = 0; i < document->pageCount(); ++i) {
        SCOPED_TRACE(i);
        const PdfFixture::Page& page = fixture.pages()[size_t(i)];
        const platform::PdfPageGeometry& geometry = document->pageGeometry(i);
        const QImage image = document->render(i, 2.0);
        ASSERT_FALSE(image.isNull());
        // At 2 pixels per point the image is twice the displayed size; for example, a 400 by 600
        // display size gives an 800 by 1200 image.
        EXPECT_EQ(image.size(), (geometry.displaySize() * 2.0).toSize());
        // The word's centre goes from page space to display space and is then scaled by the same
        // 2.0, giving the pixel where ink must be.
        const QPoint ink = (geometry.toDisplay(centre(page.wordBox)) * 2.0).toPoint();
        EXPECT_GT(inkAround(image, ink), 100);
        // Where the geometry puts nothing, the page is white.
        const QPoint blank = (geometry.toDisplay(page.cropBox.topLeft() + QPointF(300, 300)) * 2.0).toPoint();
        EXPECT_LT(inkAround(image, blank), 10);
    }
}

TEST(PdfDocument, GeometryMapsBothWaysForEveryRotationAlsoBesideThePage)
{
    for (int rotation : {0, 90, 180, 270}) {
        SCOPED_TRACE(rotation);
        const platform::PdfPageGeometry geometry{QRectF(0, 0, 500, 700), QRectF(36, 36, 400, 600), rotation};
        // The points include the crop box's corners and one beyond the media box, (-50, 900), so
        // the mapping must also hold off the page.
        for (const QPointF point : {QPointF(36, 36), QPointF(100, 200), QPointF(-50, 900), QPointF(436, 636)}) {
            const QPointF back = geometry.toPage(geometry.toDisplay(point));
            EXPECT_NEAR(back.x(), point.x(), 1e-9);
            EXPECT_NEAR(back.y(), point.y(), 1e-9);
        }
        // The crop box's corners land on the displayed page's corners.
        const QSizeF shown = geometry.displaySize();
        const QRectF cornersShown = geometry.toDisplay(geometry.cropBox);
        EXPECT_EQ(cornersShown, QRectF(QPointF(0, 0), shown));
    }
    const platform::PdfPageGeometry upright{QRectF(0, 0, 500, 700), QRectF(36, 36, 400, 600), 0};
    // Upright, display space starts at the crop box's top-left and y grows downward. So (36, 636)
    // is that corner, and (136, 536), 100 right and 100 down from it, gives (100, 100).
    EXPECT_EQ(upright.toDisplay(QPointF(36, 636)), QPointF(0, 0));
    EXPECT_EQ(upright.toDisplay(QPointF(136, 536)), QPointF(100, 100));
}

TEST(PdfDocument, RefusesWhatIsNoPdfAndSurvivesADamagedOne)
{
    QTemporaryDir dir;
    // Writes the bytes under the given name in the temporary directory and returns the path, so
    // open() reads exactly these bytes.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    EXPECT_FALSE(platform::PdfDocument::open(write("empty.pdf", "")));
    EXPECT_FALSE(platform::PdfDocument::open(write("html.pdf", "<html><body>Ikke funnet</body></html>")));
    EXPECT_FALSE(platform::PdfDocument::open(dir.filePath("missing.pdf")));

    // A page tree that names no page: the document opens without a usable first page.
    PdfFixture fixture(3);
    QByteArray broken = fixture.bytes();
    // Together the two replacements leave an empty Kids array and move the old entries under
    // another key, so the page tree lists no page.
    broken.replace("/Count 3", "/Count 0");
    broken.replace("/Kids [", "/Kids [] /Old [");
    const auto document = platform::PdfDocument::open(write("broken.pdf", broken));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->pageCount(), 0);
    EXPECT_FALSE(document->hasPage(0));

    // Cut off early: whatever pages the engine still finds can be asked for anything without harm.
    const auto cut = platform::PdfDocument::open(write("cut.pdf", fixture.bytes().left(fixture.bytes().size() / 2)));
    // A half file may fail to open at all. Only when it opens must each page it reports answer
    // every call without crashing.
    if (cut) {
        for (int i = 0; i < cut->pageCount(); ++i) {
            EXPECT_FALSE(cut->pageGeometry(i).cropBox.isEmpty());
            cut->textBoxes(i);
            cut->search(i, QStringLiteral("Ord"));
            cut->render(i, 0.5);
        }
    }
}

TEST(PdfDocument, OutlineEntriesLeadToTheirPages)
{
    PdfFixture fixture(4);
    const auto document = platform::PdfDocument::open(fixture.path());
    ASSERT_TRUE(document);
    const auto outline = document->outline();
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_EQ(outline[0].title(), QString("Begynnelsen"));
    EXPECT_EQ(outline[0].pageIndex(), 0);
    EXPECT_FALSE(outline[0].hasChildren());
}
