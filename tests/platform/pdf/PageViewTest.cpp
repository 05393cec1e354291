/*
 * Drives the page view widget end to end: navigation and its pageChanged signal, scrolling and the
 * wheel, zoom steps and the fit modes, which pages get rendered into the render service's cache,
 * painting before and after rendering, the overlay hook, mapping between viewport and page space,
 * and text selection. Each test shows a view at a fixed size, hands it a fixture document, then
 * acts on it with direct calls or synthetic events sent synchronously. It reads back the current
 * page, scroll bars, the cache and pixels grabbed from the viewport. Rendering runs
 * asynchronously, so tests that need images poll the cache with qWaitFor.
 */
#include "platform/pdf/PageView.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/RenderService.h"
#include "tests/support/ImageInk.h"
#include "tests/support/PdfFixture.h"
#include "tools/standin/PdfWriter.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>

using platform::PageLayout;
using platform::PageView;

namespace
{

// The page's placeholder colour before it is rendered and its blank paper after; grabbed pixels
// are compared with it.
const QRgb white = qRgb(255, 255, 255);

std::shared_ptr<platform::PdfDocument> openDocument(PdfFixture& fixture)
{
    // The shared pointer takes ownership of what open returns, because the view is handed a shared
    // document.
    return std::shared_ptr<platform::PdfDocument>(platform::PdfDocument::open(fixture.path()));
}

void show(PageView& view)
{
    // A fixed size keeps fitted scales and scroll ranges the same from run to run.
    view.resize(600, 800);
    view.show();
    // The grabs below only show real painting once the window is exposed. An ASSERT here leaves
    // only this helper, not the calling test.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
}

// Shows the fixture's document in the view, laid out as asked.
void showDocument(PageView& view, PdfFixture& fixture, PageLayout::DisplayMode mode = PageLayout::SinglePage)
{
    // The view already has its size and the asked mode when the document arrives.
    show(view);
    view.setDisplayMode(mode);
    view.setDocument(openDocument(fixture));
}

QPointF middle(const PageView& view)
{
    // The viewport's centre, in viewport coordinates, is where the tests expect the current page
    // to lie.
    return QRectF(view.viewport()->rect()).center();
}

QImage shot(PageView& view)
{
    return view.viewport()->grab().toImage();
}

bool waitUntilRendered(PageView& view, int page)
{
    // The cache keys images by device resolution, which is the scale times the device pixel ratio.
    // At scale 1.5 on a screen of ratio 2, the image sought is the one at 3.0. Returns false after
    // 20 seconds, so callers ASSERT on it.
    const double resolution = view.scaleFactor() * view.viewport()->devicePixelRatioF();
    return QTest::qWaitFor([&] { return view.renderService()->cache().contains(page, resolution); }, 20000);
}

void wheel(PageView& view, int delta)
{
    const QPointF at = middle(view);
    // One notch of a wheel is 120 in angle delta. Negative values move down the document, as the
    // tests below use them.
    QWheelEvent event(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &event);
}

void mouse(PageView& view, QEvent::Type type, QPointF at, Qt::MouseButtons held = Qt::LeftButton)
{
    // A move reports no button that changed, only the buttons held. A press or release names the
    // left button.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, view.viewport()->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &event);
}

// Where a word of the page lies in the viewport.
QPointF wordInView(PageView& view, int page, const QString& text)
{
    // Takes the first text box whose text matches exactly and maps its centre into the viewport.
    // If none matches, it records a non-fatal failure and returns the origin.
    for (const platform::PdfTextBox& word : view.document()->textBoxes(page))
        if (word.text == text)
            return view.convertFromPage(word.bounds.center(), page);
    ADD_FAILURE() << "no word " << text.toStdString() << " on page " << page;
    return {};
}

// Whether any of the page is in the viewport.
bool isShown(PageView& view, int page)
{
    const QRectF crop = view.layout().page(page).cropBox;
    const QRectF shown
        = QRectF(view.convertFromPage(crop.topLeft(), page), view.convertFromPage(crop.bottomRight(), page));
    // On a turned page the mapped corners can come out swapped, so the rectangle is normalized
    // before the intersection test.
    return shown.normalized().intersects(QRectF(view.viewport()->rect()));
}

void expectNear(QPointF actual, QPointF expected, double slack)
{
    EXPECT_NEAR(actual.x(), expected.x(), slack);
    EXPECT_NEAR(actual.y(), expected.y(), slack);
}

// Marks a point of page space on one page through the overlay hook.
class MarkingView : public PageView
{
public:
    // -1 marks no page, since no page has that index.
    int markedPage = -1;
    QPointF mark;

protected:
    void drawPageOverlay(QPainter& painter, int pageIndex) override
    {
        if (pageIndex != markedPage)
            return;
        // The painter's origin is taken as the crop box's top-left corner, so the page-space mark
        // is shifted by that corner. A 6 by 6 red square is centred on it.
        const QPointF inCropBox = mark - layout().page(pageIndex).cropBox.topLeft();
        painter.fillRect(QRectF(inCropBox - QPointF(3, 3), QSizeF(6, 6)), Qt::red);
    }
};

} // namespace

TEST(PageView, NavigationStaysInsideTheDocumentAndSignalsEachRealChangeAtOnce)
{
    enum Step { GoTo, Next, Previous, First, Last };
    // One navigation step: the call, the index passed to goToPage, the page expected afterwards
    // and how many pageChanged signals it should send. The table checks clamping: on six pages,
    // going to -1, 6 or 1000 changes nothing and signals nothing.
    struct Move {
        Step step;
        int index;
        int page;
        int signalled;
    };
    const Move moves[] = {
        { GoTo, 3, 3, 1 },
        { GoTo, 3, 3, 0 },
        { GoTo, -1, 3, 0 },
        { GoTo, 6, 3, 0 },
        { Next, 0, 4, 1 },
        { Last, 0, 5, 1 },
        { Next, 0, 5, 0 },
        { Last, 0, 5, 0 },
        { Previous, 0, 4, 1 },
        { First, 0, 0, 1 },
        { Previous, 0, 0, 0 },
        { First, 0, 0, 0 },
        { GoTo, 1000, 0, 0 },
        { Next, 0, 1, 1 },
        { GoTo, 5, 5, 1 },
    };
    PdfFixture fixture(6);
    for (const auto mode : { PageLayout::SinglePage, PageLayout::SinglePageContinuous }) {
        SCOPED_TRACE(mode);
        PageView view;
        show(view);
        view.setDisplayMode(mode);
        std::vector<int> seen;
        QObject::connect(&view, &PageView::pageChanged, [&] { seen.push_back(view.currentPageIndex()); });

        // Before any document the index is -1, and navigation and zoom do nothing and signal
        // nothing.
        EXPECT_EQ(view.currentPageIndex(), -1);
        view.goToPage(0);
        view.goToNextPage();
        EXPECT_FALSE(view.canGoToNextPage());
        EXPECT_FALSE(view.canZoomIn());
        EXPECT_TRUE(seen.empty());
        // Opening a document signals once, with page 0 already current.
        view.setDocument(openDocument(fixture));
        EXPECT_EQ(seen, std::vector<int> { 0 });

        for (const Move& move : moves) {
            SCOPED_TRACE(testing::Message() << "step " << move.step << " to " << move.page);
            seen.clear();
            switch (move.step) {
            case GoTo:
                view.goToPage(move.index);
                break;
            case Next:
                view.goToNextPage();
                break;
            case Previous:
                view.goToPreviousPage();
                break;
            case First:
                view.goToFirstPage();
                break;
            case Last:
                view.goToLastPage();
                break;
            }
            // Sent within the call, with the new page already current.
            EXPECT_EQ(seen, std::vector<int>(size_t(move.signalled), move.page));
            EXPECT_EQ(view.currentPageIndex(), move.page);
            // In both modes the current page is the one under the viewport's centre.
            EXPECT_EQ(view.pageAt(middle(view), false), move.page);
            EXPECT_EQ(view.canGoToNextPage(), move.page < 5);
            EXPECT_EQ(view.canGoToPreviousPage(), move.page > 0);
        }

        seen.clear();
        view.setDocument(nullptr);
        // Dropping the document signals once, with -1.
        EXPECT_EQ(seen, std::vector<int> { -1 });
        EXPECT_FALSE(view.canGoToPreviousPage());
    }
}

TEST(PageView, ScrollingTheColumnMakesTheMostVisiblePageCurrent)
{
    PdfFixture fixture(6);
    PageView view;
    showDocument(view, fixture, PageLayout::SinglePageContinuous);
    QSignalSpy changed(&view, &PageView::pageChanged);

    QScrollBar* bar = view.verticalScrollBar();
    // This puts the view's top 100 pixels above page 2, so most of the 800-pixel view is page 2.
    // Another 150 down still leaves page 2 the most visible, and the spy shows it was not
    // signalled again.
    bar->setValue(int(view.layout().pageRect(2).top()) - 100);
    EXPECT_EQ(view.currentPageIndex(), 2);
    EXPECT_EQ(changed.count(), 1);
    bar->setValue(bar->value() + 150);
    EXPECT_EQ(view.currentPageIndex(), 2);
    EXPECT_EQ(changed.count(), 1);
    bar->setValue(bar->maximum());
    EXPECT_EQ(view.currentPageIndex(), 5);
    EXPECT_EQ(changed.count(), 2);
}

TEST(PageView, FitPageAndFitWidthKeepTheCurrentPage)
{
    PdfFixture fixture(6);
    PageView view;
    showDocument(view, fixture);
    view.goToPage(4);
    QSignalSpy changed(&view, &PageView::pageChanged);
    const QSizeF viewport = view.viewport()->size();
    // Fit page takes the smaller of the width and height fits, each leaving 8 on either side of a
    // 420 by 595 page. For a viewport of 584 by 782 that is min(568/420, 766/595), about 1.287,
    // set by the height.
    EXPECT_NEAR(view.scaleFactor(), std::min((viewport.width() - 16) / 420, (viewport.height() - 16) / 595), 1e-9);

    // What the window's fit-width button does; the view keeps the page even before the window's own jump.
    view.setAutoScales(true);
    view.setDisplayMode(PageLayout::SinglePageContinuous);
    EXPECT_EQ(view.currentPageIndex(), 4);
    EXPECT_EQ(view.pageAt(middle(view), false), 4);
    view.goToPage(4);
    EXPECT_EQ(view.pageAt(middle(view), false), 4);
    // In the column, the auto scale fits the width alone.
    EXPECT_NEAR(view.scaleFactor(), (view.viewport()->width() - 16) / 420.0, 1e-9);

    // A zoom step leaves auto scaling.
    view.zoomIn();
    view.zoomIn();
    EXPECT_FALSE(view.autoScales());
    EXPECT_EQ(view.currentPageIndex(), 4);
    // The nearest page is asked for, since zoomed in the centre may fall beside the page.
    EXPECT_EQ(view.pageAt(middle(view), true), 4);

    // Fit page from there, without the window's own jump.
    view.setAutoScales(true);
    view.setDisplayMode(PageLayout::SinglePage);
    EXPECT_EQ(view.currentPageIndex(), 4);
    EXPECT_EQ(view.layout().currentPage(), 4);
    EXPECT_EQ(view.pageAt(middle(view), false), 4);
    const QSizeF single = view.viewport()->size();
    EXPECT_NEAR(view.scaleFactor(), std::min((single.width() - 16) / 420, (single.height() - 16) / 595), 1e-9);
    // None of these changes of mode or scale moves off page 4, so none signals.
    EXPECT_EQ(changed.count(), 0);
}

TEST(PageView, ZoomStepsUpToTheirBoundsAndBackWithoutLeavingThePage)
{
    PdfFixture fixture(6);
    for (const auto mode : { PageLayout::SinglePage, PageLayout::SinglePageContinuous }) {
        SCOPED_TRACE(mode);
        PageView view;
        showDocument(view, fixture, mode);
        view.goToPage(2);
        QSignalSpy changed(&view, &PageView::pageChanged);

        const double fitted = view.scaleFactor();
        view.zoomIn();
        EXPECT_FALSE(view.autoScales());
        // The first step in is the smallest table entry above the fitted scale. The 1e-6 carries a
        // fitted scale that equals an entry past it, so a fitted 1.1 goes to 1.25.
        EXPECT_NEAR(view.scaleFactor(),
            *std::upper_bound(PageLayout::zoomSteps().begin(), PageLayout::zoomSteps().end(), fitted + 1e-6), 1e-9);
        int steps = 0;
        // The counter bounds the loop in case canZoomIn never turns false. It carries on into the
        // zoom-out loop, hence the bound of 40 there.
        while (view.canZoomIn() && ++steps < 20)
            view.zoomIn();
        EXPECT_EQ(view.scaleFactor(), PageLayout::maximumScale());
        view.zoomIn();
        // At the maximum a further step does nothing.
        EXPECT_EQ(view.scaleFactor(), PageLayout::maximumScale());
        EXPECT_TRUE(isShown(view, 2));

        view.zoomOut();
        // The table step below 4 is 3.
        EXPECT_EQ(view.scaleFactor(), 3.0);
        while (view.canZoomOut() && ++steps < 40)
            view.zoomOut();
        EXPECT_EQ(view.scaleFactor(), PageLayout::minimumScale());
        view.zoomOut();
        EXPECT_EQ(view.scaleFactor(), PageLayout::minimumScale());
        EXPECT_EQ(view.currentPageIndex(), 2);
        EXPECT_TRUE(isShown(view, 2));
        EXPECT_EQ(changed.count(), 0);
    }
}

TEST(PageView, ZoomAndPageBreaksKeepThePlaceOnThePageAtTheTopOfTheView)
{
    PdfFixture fixture(6);
    PageView view;
    showDocument(view, fixture, PageLayout::SinglePageContinuous);
    view.goToPage(3);
    // Scrolls 150 down so that the top of the view lies inside page 3, not on its edge.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + 150);
    // The point at the top edge, halfway across, in page 3's space. Each change below must keep it
    // within a point vertically.
    const QPointF top(middle(view).x(), 0);
    const QPointF place = view.convertToPage(top, 3);
    QSignalSpy changed(&view, &PageView::pageChanged);

    const std::pair<const char*, std::function<void()>> changes[] = {
        { "zoom in", [&] { view.zoomIn(); } },
        { "zoom in again", [&] { view.zoomIn(); } },
        { "zoom out", [&] { view.zoomOut(); } },
        { "no page breaks", [&] { view.setDisplaysPageBreaks(false); } },
        { "page breaks", [&] { view.setDisplaysPageBreaks(true); } },
        { "fit width", [&] { view.setAutoScales(true); } },
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        change();
        EXPECT_EQ(view.currentPageIndex(), 3);
        EXPECT_NEAR(view.convertToPage(top, 3).y(), place.y(), 1.0);
    }
    EXPECT_EQ(changed.count(), 0);
}

TEST(PageView, AFittedPageHasNothingToScrollAtAnySizeOfTheWindow)
{
    PdfFixture fixture(3);
    for (const auto mode : { PageLayout::SinglePage, PageLayout::SinglePageContinuous }) {
        SCOPED_TRACE(mode);
        PageView view;
        showDocument(view, fixture, mode);
        // Sixty window sizes in a row, so any size at which rounding leaves a pixel to scroll
        // shows up.
        for (int side = 500; side < 560; ++side) {
            SCOPED_TRACE(side);
            view.resize(side, side + 200);
            // Resizing a shown window can take effect only later, so the size is awaited.
            ASSERT_TRUE(QTest::qWaitFor([&] { return view.size() == QSize(side, side + 200); }, 5000));
            EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
            if (mode == PageLayout::SinglePage) {
                EXPECT_EQ(view.verticalScrollBar()->maximum(), 0);
                // So one notch of the wheel turns the page.
                view.goToFirstPage();
                wheel(view, -120);
                EXPECT_EQ(view.currentPageIndex(), 1);
            }
        }
    }
}

TEST(PageView, TheWheelScrollsAndOnePageAtATimeTurnsThePageAtEitherEnd)
{
    PdfFixture fixture(4);
    PageView view;
    showDocument(view, fixture);
    QScrollBar* bar = view.verticalScrollBar();

    // The page fits: there is nothing to scroll, so each notch turns.
    view.goToPage(1);
    wheel(view, -120);
    EXPECT_EQ(view.currentPageIndex(), 2);
    wheel(view, 120);
    EXPECT_EQ(view.currentPageIndex(), 1);
    // A touch-pad's small steps add up to one notch.
    wheel(view, -40);
    wheel(view, -40);
    EXPECT_EQ(view.currentPageIndex(), 1);
    wheel(view, -40);
    EXPECT_EQ(view.currentPageIndex(), 2);
    view.goToFirstPage();
    QSignalSpy changed(&view, &PageView::pageChanged);
    // Up from the first page there is nowhere to go, so nothing changes and nothing signals.
    wheel(view, 120);
    EXPECT_EQ(view.currentPageIndex(), 0);
    EXPECT_EQ(changed.count(), 0);

    // Zoomed in, the wheel scrolls down the page first and turns only past its end.
    view.setScaleFactor(2.0);
    view.goToPage(1);
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
    // At most 50 notches, each of which must scroll further while staying on page 1.
    for (int notch = 0; notch < 50 && bar->value() < bar->maximum(); ++notch) {
        const int before = bar->value();
        wheel(view, -120);
        EXPECT_GT(bar->value(), before);
        EXPECT_EQ(view.currentPageIndex(), 1);
    }
    ASSERT_EQ(bar->value(), bar->maximum());
    // At the end of the page, one more notch turns to the next page at its top.
    wheel(view, -120);
    EXPECT_EQ(view.currentPageIndex(), 2);
    EXPECT_EQ(bar->value(), 0);
    // Back up past the top: the page before, seen from its end.
    wheel(view, 120);
    EXPECT_EQ(view.currentPageIndex(), 1);
    EXPECT_EQ(bar->value(), bar->maximum());

    // In the column the wheel only scrolls.
    view.setAutoScales(true);
    view.setDisplayMode(PageLayout::SinglePageContinuous);
    view.goToFirstPage();
    // In the column one notch only scrolls, and page 0 stays current.
    wheel(view, -120);
    EXPECT_GT(bar->value(), 0);
    EXPECT_EQ(view.currentPageIndex(), 0);
}

TEST(PageView, PaintingShowsWhiteUntilThePageIsRenderedAndNeverRendersItself)
{
    PdfFixture fixture;
    PageView view;
    showDocument(view, fixture);
    const QPoint word = view.convertFromPage(fixture.pages()[0].wordBox.center(), 0).toPoint();

    // Grabbed right after opening, before the event loop runs: nothing is outstanding and the
    // cache is empty. So painting must show the white placeholder with no ink at the word, while
    // the area outside the page is another colour.
    const QImage before = shot(view);
    EXPECT_EQ(view.renderService()->outstanding(), 0);
    EXPECT_EQ(view.renderService()->cache().count(), 0);
    EXPECT_EQ(before.pixel(word), white);
    EXPECT_EQ(inkAround(before, word), 0);
    EXPECT_NE(before.pixel(2, 2), white);

    ASSERT_TRUE(waitUntilRendered(view, 0));
    // Once the image is in the cache, the word shows ink.
    EXPECT_GT(inkAround(shot(view), word), 100);
}

TEST(PageView, ThePageShownAndItsNeighboursAreRenderedAndNoOthers)
{
    PdfFixture fixture(7);
    for (const auto mode : { PageLayout::SinglePage, PageLayout::SinglePageContinuous }) {
        SCOPED_TRACE(mode);
        PageView view;
        showDocument(view, fixture, mode);
        // In the same turn as the opening: one set of requests, for page 3 and what lies around it.
        view.goToPage(3);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return view.renderService()->cache().count() > 0 && view.renderService()->outstanding() == 0; },
            20000));
        const platform::PageImageCache& cache = view.renderService()->cache();
        std::vector<int> rendered;
        for (int page = 0; page < 7; ++page)
            if (cache.contains(page, view.scaleFactor()))
                rendered.push_back(page);
        // The page shown, the one before it and the two after it.
        EXPECT_EQ(rendered, (std::vector<int> { 2, 3, 4, 5 }));
    }
}

TEST(PageView, NeighboursAreRenderedOnlyAsFarAsTheCacheHoldsThemBesideThePageShown)
{
    // Pages of 1000 by 1000 points: at a scale of 4 each image takes 64 MB of the 160 MB cache.
    QTemporaryDir dir;
    standin::PdfWriter writer;
    for (int i = 1; i <= 6; ++i)
        writer.addText(writer.addPage(QRectF(0, 0, 1000, 1000)), QPointF(100, 900), 40, QStringLiteral("Side %1").arg(i));
    QFile file(dir.filePath("large.pdf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(writer.document());
    file.close();

    PageView view;
    show(view);
    view.setDocument(std::shared_ptr<platform::PdfDocument>(platform::PdfDocument::open(file.fileName())));
    view.setScaleFactor(4.0);
    view.goToPage(2);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view.renderService()->cache().contains(2, 4.0) && view.renderService()->outstanding() == 0; },
        60000));
    std::vector<int> rendered;
    for (int page = 0; page < 6; ++page)
        if (view.renderService()->cache().contains(page, 4.0))
            rendered.push_back(page);
    // The page shown and the next one fit; a second neighbour would have pushed the page shown out.
    EXPECT_EQ(rendered, (std::vector<int>{2, 3}));
}

TEST(PageView, AnOlderImageIsPaintedScaledWhileTheSharpOneRenders)
{
    PdfFixture fixture;
    PageView view;
    showDocument(view, fixture);
    ASSERT_TRUE(waitUntilRendered(view, 0));

    view.zoomIn();
    const QPoint word = view.convertFromPage(fixture.pages()[0].wordBox.center(), 0).toPoint();
    // The word must stay in the viewport after zooming for the ink check to mean anything.
    ASSERT_TRUE(view.viewport()->rect().contains(word));
    const QImage blurred = shot(view);
    // The sharp image is not cached yet, yet the word already shows ink. So what is painted there
    // is the image of the earlier scale, drawn scaled.
    EXPECT_FALSE(view.renderService()->cache().contains(0, view.scaleFactor()));
    EXPECT_GT(inkAround(blurred, word), 100);

    ASSERT_TRUE(waitUntilRendered(view, 0));
    EXPECT_GT(inkAround(shot(view), word), 100);
}

TEST(PageView, TheOverlayDrawsInCropBoxSpaceOnEveryKindOfPage)
{
    PdfFixture fixture;
    MarkingView view;
    showDocument(view, fixture);
    // Every fixture page, including any with a turned page or an offset crop box.
    for (int page = 0; page < int(fixture.pages().size()); ++page) {
        SCOPED_TRACE(page);
        view.goToPage(page);
        view.markedPage = page;
        view.mark = fixture.pages()[size_t(page)].cropBox.topLeft() + QPointF(300, 200);
        const QImage image = shot(view);
        const QRgb marked = image.pixel(view.convertFromPage(view.mark, page).toPoint());
        EXPECT_GT(qRed(marked), 200);
        EXPECT_LT(qGreen(marked), 60);
        // Ten points off the mark in each direction lies outside the 6 by 6 square. Red barely
        // above green means the pixel is not red there.
        const QRgb beside = image.pixel(view.convertFromPage(view.mark + QPointF(10, 10), page).toPoint());
        EXPECT_LT(qRed(beside) - qGreen(beside), 30);
    }
}

TEST(PageView, APointOnTheOffsetCropBoxPageMapsToPageSpaceAndBack)
{
    PdfFixture fixture;
    const PdfFixture::Page& offset = fixture.pages()[1];
    // This page's crop box is offset from its media box, which is what the mapping must allow for.
    ASSERT_NE(offset.cropBox.topLeft(), offset.mediaBox.topLeft());
    for (const auto mode : { PageLayout::SinglePageContinuous, PageLayout::SinglePage }) {
        SCOPED_TRACE(mode);
        PageView view;
        showDocument(view, fixture, mode);
        view.goToPage(1);
        // convertFromPage gives viewport coordinates while pageRect is in document coordinates, so
        // the scroll offsets are subtracted before comparing.
        const QPointF scroll(view.horizontalScrollBar()->value(), view.verticalScrollBar()->value());

        const QPointF word = view.convertFromPage(offset.wordBox.center(), 1);
        EXPECT_EQ(view.pageAt(word, false), 1);
        expectNear(view.convertToPage(word, 1), offset.wordBox.center(), 1e-9);
        // The crop box's upper-left corner is the shown page's.
        expectNear(view.convertFromPage(QPointF(offset.cropBox.left(), offset.cropBox.bottom()), 1),
            view.layout().pageRect(1).topLeft() - scroll, 1e-9);
        // The media box's origin lies beside the page, below and to the left, and still maps back.
        const QPointF origin = view.convertFromPage(QPointF(0, 0), 1);
        EXPECT_LT(origin.x(), view.layout().pageRect(1).left() - scroll.x());
        EXPECT_GT(origin.y(), view.layout().pageRect(1).bottom() - scroll.y());
        expectNear(view.convertToPage(origin, 1), QPointF(0, 0), 1e-9);

        ASSERT_TRUE(waitUntilRendered(view, 1));
        // Ink at the word shows that the rendered image lines up with the mapping on the offset
        // page.
        EXPECT_GT(inkAround(shot(view), word.toPoint()), 100);
    }
}

TEST(PageView, DraggingTheMouseSelectsTheWordsFromPressToPointer)
{
    PdfFixture fixture(QStringList { QStringLiteral("en to tre fire"), QStringLiteral("fem seks") });
    PageView view;
    showDocument(view, fixture, PageLayout::SinglePageContinuous);
    // At this scale both pages fit in the view, which the assert on the word fem makes sure of.
    view.setScaleFactor(0.6);
    ASSERT_EQ(view.pageAt(wordInView(view, 1, QStringLiteral("fem")), false), 1);

    mouse(view, QEvent::MouseButtonPress, wordInView(view, 0, QStringLiteral("to")));
    // A press alone selects nothing.
    EXPECT_TRUE(view.currentSelection().isEmpty());
    mouse(view, QEvent::MouseMove, wordInView(view, 0, QStringLiteral("tre")));
    EXPECT_EQ(view.currentSelection().string(), QStringLiteral("to tre"));
    EXPECT_EQ(view.currentSelection().pages(), std::vector<int> { 0 });
    const QRectF bounds = view.currentSelection().boundsForPage(0);
    for (const auto& [text, inside] :
        { std::pair { "en", false }, { "to", true }, { "tre", true }, { "fire", false } }) {
        const QPointF at = view.convertToPage(wordInView(view, 0, QString::fromLatin1(text)), 0);
        // The selection's bounds on page 0 cover exactly the words from the pressed one to the
        // pointer's.
        EXPECT_EQ(bounds.contains(at), inside) << text;
    }

    // On across the page break, and back before the place pressed.
    mouse(view, QEvent::MouseMove, wordInView(view, 1, QStringLiteral("fem")));
    // The selection string joins lines and pages with newlines; the reading text joins them with
    // spaces.
    EXPECT_EQ(view.currentSelection().string(), QStringLiteral("to tre fire\nSide 1\nfem"));
    // Read aloud, the lines and the pages run on.
    EXPECT_EQ(view.currentSelection().readingText(), QStringLiteral("to tre fire Side 1 fem"));
    EXPECT_EQ(view.currentSelection().pages(), (std::vector<int> { 0, 1 }));
    // Moving back before the pressed word selects from the pointer to the press.
    mouse(view, QEvent::MouseMove, wordInView(view, 0, QStringLiteral("en")));
    EXPECT_EQ(view.currentSelection().string(), QStringLiteral("en to"));
    EXPECT_EQ(view.currentSelection().pages(), std::vector<int> { 0 });

    mouse(view, QEvent::MouseButtonRelease, wordInView(view, 0, QStringLiteral("en")), Qt::NoButton);
    mouse(view, QEvent::MouseMove, wordInView(view, 0, QStringLiteral("fire")), Qt::NoButton);
    // After the release, moving the pointer leaves the selection as it was.
    EXPECT_EQ(view.currentSelection().string(), QStringLiteral("en to"));
    // A new press starts over.
    mouse(view, QEvent::MouseButtonPress, wordInView(view, 1, QStringLiteral("seks")));
    EXPECT_TRUE(view.currentSelection().isEmpty());
}

TEST(PageView, ASelectionSetFromOutsideIsShownUntilCleared)
{
    PdfFixture fixture(2);
    PageView view;
    showDocument(view, fixture);
    ASSERT_TRUE(waitUntilRendered(view, 0));
    // The page point (250, 325) lies inside the rectangle added below. It must be white once
    // rendered, so that a tint can be seen.
    const QPoint blank = view.convertFromPage(QPointF(250, 325), 0).toPoint();
    ASSERT_EQ(shot(view).pixel(blank), white);

    platform::PdfSelection found;
    found.addRect(0, QRectF(200, 300, 100, 50));
    found.addRect(1, QRectF(200, 300, 100, 50));
    found.setString(QStringLiteral("funnet"));
    view.setCurrentSelection(found);
    EXPECT_EQ(view.currentSelection(), found);
    const QRgb tinted = shot(view).pixel(blank);
    // The selection shows as a bluish tint. (250, 400) lies below the rectangle and stays white.
    EXPECT_GT(qBlue(tinted) - qRed(tinted), 30);
    EXPECT_EQ(shot(view).pixel(view.convertFromPage(QPointF(250, 400), 0).toPoint()), white);

    view.clearSelection();
    EXPECT_TRUE(view.currentSelection().isEmpty());
    // Clearing the selection removes the tint again.
    EXPECT_EQ(shot(view).pixel(blank), white);
}
