#include "viewer/AltPDFView.h"
#include "tests/support/OutlinePdf.h"
#include "tests/support/PdfFixture.h"
#include "tests/support/RawPdf.h"
#include "viewer/AltPDFViewDelegate.h"

#include <QFile>
#include <QTemporaryDir>

#include <optional>

#include <gtest/gtest.h>

namespace
{

// What the view tells its delegate, in order: "page i" for a report, "image w x h" for a rendered page, "notice
// w x h" for a page that cannot be shown.
struct Recorder : AltPDFViewDelegate {
    std::vector<std::string> calls;
    void altViewPageIndexChanged(qint32 index) override { calls.push_back("page " + std::to_string(index)); }
    void altViewPageRep(const QImage& rep, qint32 w, qint32 h) override
    {
        EXPECT_EQ(rep.size(), QSize(w, h));
        calls.push_back("image " + std::to_string(w) + "x" + std::to_string(h));
    }
    void altViewPageCannotBeShown(qint32 w, qint32 h) override
    {
        calls.push_back("notice " + std::to_string(w) + "x" + std::to_string(h));
    }
    std::vector<std::string> take() { return std::exchange(calls, {}); }
};

using Calls = std::vector<std::string>;

class AltPDFViewTest : public ::testing::Test
{
protected:
    // A book of that many A5 pages (420 x 595 points: 630 x 892 pixels at the first zoom).
    void open(int pageCount)
    {
        PdfFixture fixture(pageCount);
        openBytes(fixture.bytes());
    }
    void openBytes(const QByteArray& bytes)
    {
        const QString path = folder.filePath(QStringLiteral("book.pdf"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        view.loadPath(path);
        view.setDelegate(&recorder);
    }

    QTemporaryDir folder;
    AltPDFView view;
    Recorder recorder;
};

} // namespace

// Every index is brought inside the book; a page is rendered once and told of once, however often it is asked
// for, so that the page field's echo and turns past either end do nothing; the first page shown is told of.
TEST_F(AltPDFViewTest, NavigationClampsRendersEachNewPageOnceAndReportsOnlyChanges)
{
    open(10);
    ASSERT_EQ(view.pageCount(), 10);
    struct Step {
        const char* action;
        std::function<void()> run;
        qint32 index;
        Calls calls;
    };
    const Step steps[] = {
        { "open on the first page", [&] { view.gotoPageIndex(0); }, 0, { "image 630x892", "page 0" } },
        { "the field's echo", [&] { view.gotoPageIndex(0); }, 0, {} },
        { "previous on the first page", [&] { view.gotoPrevPage(); }, 0, {} },
        { "below the book", [&] { view.gotoPageIndex(-5); }, 0, {} },
        { "page 3", [&] { view.gotoPageIndex(2); }, 2, { "image 630x892", "page 2" } },
        { "the field's echo of page 3", [&] { view.gotoPageIndex(2); }, 2, {} },
        { "next", [&] { view.gotoNextPage(); }, 3, { "image 630x892", "page 3" } },
        { "beyond the book", [&] { view.gotoPageIndex(1000); }, 9, { "image 630x892", "page 9" } },
        { "next on the last page", [&] { view.gotoNextPage(); }, 9, {} },
        { "the lowest index", [&] { view.gotoPageIndex(std::numeric_limits<qint32>::min()); }, 0,
            { "image 630x892", "page 0" } },
        { "previous", [&] { view.gotoPrevPage(); }, 0, {} },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.action);
        step.run();
        EXPECT_EQ(view.getCurrentPageIndex(), step.index);
        EXPECT_EQ(recorder.take(), step.calls);
    }
}

// Steps of 0.5 between 0.5 and 4.0 from 1.5, each rendering the page shown again and reporting no page.
TEST_F(AltPDFViewTest, ZoomStepsByHalvesWithinItsLimitsAndRendersThePageShown)
{
    open(3);
    view.gotoPageIndex(1);
    recorder.take();
    struct Step {
        bool in;
        double zoom;
        Calls calls;
    };
    const Step steps[] = {
        { true, 2.0, { "image 840x1190" } },
        { true, 2.5, { "image 1050x1487" } },
        { true, 3.0, { "image 1260x1785" } },
        { true, 3.5, { "image 1470x2082" } },
        { true, 4.0, { "image 1680x2380" } },
        { true, 4.0, {} },
        { false, 3.5, { "image 1470x2082" } },
        { false, 3.0, { "image 1260x1785" } },
        { false, 2.5, { "image 1050x1487" } },
        { false, 2.0, { "image 840x1190" } },
        { false, 1.5, { "image 630x892" } },
        { false, 1.0, { "image 420x595" } },
        { false, 0.5, { "image 210x297" } },
        { false, 0.5, {} },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << (step.in ? "in to " : "out to ") << step.zoom);
        step.in ? view.zoomIn() : view.zoomOut();
        EXPECT_EQ(view.zoomFactor(), step.zoom);
        EXPECT_EQ(recorder.take(), step.calls);
        EXPECT_EQ(view.getCurrentPageIndex(), 1);
    }
    // A new page at this zoom, and back: the page left is rendered anew.
    view.gotoNextPage();
    view.gotoPrevPage();
    EXPECT_EQ(recorder.take(), Calls({ "image 210x297", "page 2", "image 210x297", "page 1" }));
}

// Until the reader zooms, each page fits the room it is given (within the zoom's limits), and a new room fits the
// page shown again; a zoom goes on from there to the next step of 0.5, and the page is fitted no more.
TEST_F(AltPDFViewTest, PagesFitTheirRoomUntilTheReaderZoomsAndZoomingGoesOnByStepsFromThere)
{
    open(3);
    view.setAvailableSize(QSize(800, 600));
    EXPECT_TRUE(recorder.take().empty());
    view.gotoPageIndex(1);
    ASSERT_EQ(recorder.take().size(), 2u);
    struct Room {
        QSize room;
        // The zoom wanted, when a limit decides it rather than the room.
        std::optional<double> limit;
    };
    const Room rooms[] = { { QSize(800, 600), {} }, { QSize(800, 1300), {} }, { QSize(1000, 3000), {} },
        { QSize(100, 100), AltPDFView::minimumZoom }, { QSize(5000, 9000), AltPDFView::maximumZoom } };
    for (const Room& r : rooms) {
        SCOPED_TRACE(testing::Message() << r.room.width() << "x" << r.room.height());
        view.setAvailableSize(r.room);
        const QImage image = view.repForPageIndex(1);
        recorder.take();
        EXPECT_TRUE(view.fitsPage());
        if (r.limit) {
            EXPECT_EQ(view.zoomFactor(), *r.limit);
        } else {
            EXPECT_LE(image.width(), r.room.width());
            EXPECT_LE(image.height(), r.room.height());
            EXPECT_TRUE(image.width() >= r.room.width() - 1 || image.height() >= r.room.height() - 1);
            EXPECT_NEAR(double(image.width()) / image.height(), 420.0 / 595.0, 0.01);
        }
        // The same room again renders nothing.
        view.setAvailableSize(r.room);
        EXPECT_TRUE(recorder.take().empty());
    }

    // 600 / 595 points: in to 1.5, out to 1.0 and 0.5; a new room no longer changes the zoom.
    view.setAvailableSize(QSize(800, 600));
    recorder.take();
    view.zoomIn();
    EXPECT_FALSE(view.fitsPage());
    EXPECT_EQ(view.zoomFactor(), 1.5);
    view.setAvailableSize(QSize(800, 1300));
    view.zoomOut();
    view.zoomOut();
    EXPECT_EQ(view.zoomFactor(), 0.5);
    EXPECT_EQ(recorder.take(), Calls({ "image 630x892", "image 420x595", "image 210x297" }));
}

TEST_F(AltPDFViewTest, AFileItCannotOpenLeavesEveryOperationWithoutEffect)
{
    openBytes("<html><body>Ingen bok</body></html>");
    EXPECT_EQ(view.doc(), nullptr);
    EXPECT_EQ(view.pageCount(), 0);
    view.gotoPageIndex(3);
    view.gotoNextPage();
    view.gotoPrevPage();
    view.zoomIn();
    view.zoomOut();
    view.zoomOut();
    EXPECT_EQ(view.getCurrentPageIndex(), 0);
    EXPECT_EQ(view.zoomFactor(), 1.5);
    EXPECT_TRUE(view.repForPageIndex(0).isNull());
    EXPECT_TRUE(view.outlineDicts().empty());
    EXPECT_TRUE(recorder.calls.empty());
}

// A page the engine cannot read is told of as such, as large as the first page, never left showing the page
// before; the page still changes and is told of, and the view fits the notice as it fits a page.
TEST_F(AltPDFViewTest, APageThatCannotBeReadIsToldOfAsSuchAndStillReported)
{
    openBytes(rawPdf({ "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 200] >>", "(no page)" }));
    ASSERT_EQ(view.pageCount(), 2);
    view.gotoPageIndex(0);
    view.gotoNextPage();
    EXPECT_EQ(view.getCurrentPageIndex(), 1);
    EXPECT_TRUE(view.repForPageIndex(1).isNull());
    EXPECT_EQ(recorder.take(), Calls({ "image 150x300", "page 0", "notice 150x300", "page 1", "notice 150x300" }));
    view.zoomIn();
    view.setAvailableSize(QSize(500, 500));
    EXPECT_EQ(recorder.take(), Calls({ "notice 200x400" }));
}

// The top level of the outline in document order, 1-based; an entry leading to no page gets page 0, which
// the view brings to the first page.
TEST_F(AltPDFViewTest, TheOutlineListsItsTopLevelWithOneBasedPages)
{
    OutlinePdf pdf(4,
        { { QStringLiteral("Forord"), 2, -1, 1, 3 }, { QStringLiteral("Kapittel"), 4, -1, 2, -1, true },
            { QStringLiteral("Nettsted"), 0, -1, -1, -1 }, { QStringLiteral("Avsnitt"), 3, 0, -1, -1 } });
    QFile::copy(pdf.path(), folder.filePath(QStringLiteral("book.pdf")));
    view.loadPath(folder.filePath(QStringLiteral("book.pdf")));
    const std::vector<OutlineEntry> dicts = view.outlineDicts();
    ASSERT_EQ(dicts.size(), 3u);
    EXPECT_EQ(dicts[0].text, QStringLiteral("Forord"));
    EXPECT_EQ(dicts[0].pageNumber, 2);
    EXPECT_EQ(dicts[1].text, QStringLiteral("Kapittel"));
    EXPECT_EQ(dicts[1].pageNumber, 4);
    EXPECT_EQ(dicts[2].text, QStringLiteral("Nettsted"));
    EXPECT_EQ(dicts[2].pageNumber, 0);

    view.unload();
    EXPECT_TRUE(view.outlineDicts().empty());
    EXPECT_TRUE(view.repForPageIndex(0).isNull());
}
