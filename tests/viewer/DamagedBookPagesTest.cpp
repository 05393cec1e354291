#include "model/Book.h"
#include "model/Product.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/RenderService.h"
#include "tests/support/ImageInk.h"
#include "tests/support/RawPdf.h"
#include "tests/viewer/ViewerFixture.h"
#include "viewer/BookViewerWindowController.h"
#include "viewer/ModPDFView.h"
#include "windows/MainWindowWindowController.h"

#include <QFile>
#include <QTest>

namespace
{

const QByteArray font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

// A page of 300 x 400 points with its number in large letters in the middle, and its text stream.
std::vector<QByteArray> pageObjects(int number, int contents, int fontObject)
{
    const QByteArray text = "BT /F1 60 Tf 40 200 Td (Side " + QByteArray::number(number) + ") Tj ET";
    return { "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents " + pdfReference(contents)
            + " /Resources << /Font << /F1 " + pdfReference(fontObject) + " >> >> >>",
        "<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text + "\nendstream" };
}

// One page, in a page tree that counts four.
QByteArray miscounted()
{
    std::vector<QByteArray> objects { "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 4 >>" };
    for (const QByteArray& object : pageObjects(1, 4, 5))
        objects.push_back(object);
    objects.push_back(font);
    return rawPdf(objects);
}

// Four pages, arranged to be read as they arrive: the page tree and a trailer first, then the pages; the file cut
// off before its third page.
QByteArray cutOff()
{
    std::vector<QByteArray> objects { "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [4 0 R 6 0 R 8 0 R 10 0 R] /Count 4 >>", font };
    for (int page = 1; page <= 4; ++page)
        for (const QByteArray& object : pageObjects(page, 3 + 2 * page, 3))
            objects.push_back(object);
    QByteArray bytes = rawPdf(objects);
    bytes.insert(bytes.indexOf("4 0 obj"), "trailer\n<< /Size 12 /Root 1 0 R >>\n");
    return bytes.left(bytes.indexOf("8 0 obj"));
}

} // namespace

// A book file that is damaged but whose first page the page engine reads opens in the page view; the pages the
// engine cannot give show "Denne siden kan ikke vises." on white paper in their place, as the second engine's view
// does, rather than as blank pages.
class DamagedBookPagesTest : public ViewerFixture
{
protected:
    BookViewerWindowController* openWithFile(const QByteArray& bytes)
    {
        QFile file(bookFile(1021));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        Book* edition = productWithID(mathematics)->mostRecentlyUsedBook();
        edition->setDownloaded(true);
        edition->setCurrentPage(1);
        mainWindow()->openProduct(productWithID(mathematics), false);
        return viewerOf(mathematics);
    }
};

TEST_F(DamagedBookPagesTest, PagesTheEngineCannotGiveShowANoticeInThePageView)
{
    signIn();
    const struct {
        const char* name;
        QByteArray bytes;
        std::vector<bool> readable;
    } files[] = {
        { "a page tree that counts more pages than it holds", miscounted(), { true, false, false, false } },
        { "a file cut off before its third page", cutOff(), { true, true, false, false } },
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        BookViewerWindowController* viewer = openWithFile(file.bytes);
        ASSERT_NE(viewer, nullptr);
        ASSERT_NE(viewer->pdfDocument(), nullptr);
        waitPast(450);
        ModPDFView* view = viewer->pdfView();
        ASSERT_EQ(view->document()->pageCount(), int(file.readable.size()));
        for (int page = 0; page < int(file.readable.size()); ++page) {
            SCOPED_TRACE(page + 1);
            viewer->gotoPageNumber(page + 1);
            ASSERT_EQ(viewer->currentPageNumber(), page + 1);
            if (file.readable[size_t(page)]) {
                ASSERT_TRUE(waitFor([&] {
                    return view->renderService()->cache().contains(
                        page, view->scaleFactor() * view->viewport()->devicePixelRatioF());
                }));
            } else {
                // Nothing to wait for: the page is not rendered at all.
                QTest::qWait(100);
                EXPECT_EQ(view->renderService()->outstanding(), 0);
            }
            const QImage shot = view->viewport()->grab().toImage();
            const double ratio = shot.devicePixelRatio();
            const auto pixel
                = [&](QPointF pagePoint) { return (view->convertFromPage(pagePoint, page) * ratio).toPoint(); };
            // The page's words lie in its lower middle, the notice across its middle; the corners are white paper.
            const int words = inkAround(shot, pixel(QPointF(120, 220)), 15);
            const int notice = inkAround(shot, pixel(QPointF(150, 200)), 8);
            EXPECT_EQ(shot.pixel(pixel(QPointF(10, 390))), qRgb(255, 255, 255));
            EXPECT_EQ(shot.pixel(pixel(QPointF(290, 10))), qRgb(255, 255, 255));
            if (file.readable[size_t(page)]) {
                EXPECT_GT(words, 100);
            } else {
                EXPECT_GT(notice, 100);
                EXPECT_EQ(inkAround(shot, pixel(QPointF(150, 330)), 15), 0);
            }
        }
        viewer->performClose();
    }
}
