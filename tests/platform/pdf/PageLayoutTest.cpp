#include "platform/pdf/PageLayout.h"

#include <gtest/gtest.h>

using platform::PageLayout;
using platform::PdfPageGeometry;

namespace
{

const QRectF a5(0, 0, 420, 595);

PdfPageGeometry upright()
{
    return { a5, a5, 0 };
}

PdfPageGeometry turned(int rotation)
{
    return { a5, a5, rotation };
}

void expectNear(QPointF actual, QPointF expected, double slack = 1e-6)
{
    EXPECT_NEAR(actual.x(), expected.x(), slack);
    EXPECT_NEAR(actual.y(), expected.y(), slack);
}

void expectNear(const QRectF& actual, const QRectF& expected, double slack = 1e-6)
{
    expectNear(actual.topLeft(), expected.topLeft(), slack);
    expectNear(actual.bottomRight(), expected.bottomRight(), slack);
}

// Three pages in a column, the middle one turned on its side, in a view exactly as wide as the turned page
// and its margins: the scale that fits the width is 1, so every place is a round number of points.
//   page 0: x 95.5 to 515.5, y 8 to 603; page 1: x 8 to 603, y 611 to 1031; page 2: x 95.5 to 515.5, y 1039 to 1634.
PageLayout column()
{
    PageLayout layout;
    layout.setPages({ upright(), turned(90), upright() });
    layout.setDisplayMode(PageLayout::SinglePageContinuous);
    layout.setViewportSize(QSizeF(611, 400));
    return layout;
}

} // namespace

TEST(PageLayout, OnePageAtATimeFitsTheCurrentPageIntoTheViewAndCentresIt)
{
    PageLayout layout;
    layout.setPages({ upright(), turned(90) });
    layout.setViewportSize(QSizeF(500, 700));

    // The height decides for the upright page: (700 - 2 * 8) / 595.
    const double tall = 684.0 / 595;
    EXPECT_NEAR(layout.scale(), tall, 1e-9);
    expectNear(layout.pageRect(0), QRectF((500 - 420 * tall) / 2, 8, 420 * tall, 684));
    EXPECT_EQ(layout.documentSize(), QSizeF(500, 700));
    EXPECT_TRUE(layout.isLaidOut(0));
    EXPECT_FALSE(layout.isLaidOut(1));
    EXPECT_TRUE(layout.pageRect(1).isEmpty());

    // The turned page lies wide: the width decides.
    layout.setCurrentPage(1);
    const double wide = 484.0 / 595;
    EXPECT_NEAR(layout.scale(), wide, 1e-9);
    expectNear(layout.pageRect(1), QRectF(8, (700 - 420 * wide) / 2, 484, 420 * wide));
    EXPECT_TRUE(layout.pageRect(0).isEmpty());

    // Wider than the view, the document grows to hold the page and its margins; the page stays centred
    // up and down.
    layout.setAutoScales(false);
    layout.setScaleFactor(1.0);
    EXPECT_EQ(layout.documentSize(), QSizeF(611, 700));
    expectNear(layout.pageRect(1), QRectF(8, 140, 595, 420));

    for (const auto& [asked, shown] : std::vector<std::pair<int, int>> { { 7, 1 }, { -3, 0 }, { 1, 1 } }) {
        layout.setCurrentPage(asked);
        EXPECT_EQ(layout.currentPage(), shown) << asked;
    }
}

TEST(PageLayout, AllPagesLieInOneColumnFittedToTheWidthOfTheWidest)
{
    PageLayout layout = column();
    EXPECT_NEAR(layout.scale(), 1.0, 1e-9);
    expectNear(layout.pageRect(0), QRectF(95.5, 8, 420, 595));
    expectNear(layout.pageRect(1), QRectF(8, 611, 595, 420));
    expectNear(layout.pageRect(2), QRectF(95.5, 1039, 420, 595));
    EXPECT_EQ(layout.documentSize(), QSizeF(611, 1642));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(layout.isLaidOut(i));
    EXPECT_FALSE(layout.isLaidOut(3));
    EXPECT_FALSE(layout.isLaidOut(-1));

    EXPECT_EQ(layout.pagesIn(QRectF(0, 590, 611, 30)), (std::vector<int> { 0, 1 }));
    EXPECT_EQ(layout.pagesIn(QRectF(0, 604, 611, 6)), std::vector<int> {});
    EXPECT_EQ(layout.pagesIn(QRectF(0, 0, 611, 5000)), (std::vector<int> { 0, 1, 2 }));
    EXPECT_EQ(layout.pagesIn(QRectF(0, 1100, 611, 100)), std::vector<int> { 2 });

    // Without page breaks the pages touch and fill the width.
    layout.setDisplaysPageBreaks(false);
    const double s = 611.0 / 595;
    EXPECT_NEAR(layout.scale(), s, 1e-9);
    expectNear(layout.pageRect(1), QRectF(0, 595 * s, 611, 420 * s));
    expectNear(layout.pageRect(2), QRectF((611 - 420 * s) / 2, (595 + 420) * s, 420 * s, 595 * s));
    EXPECT_NEAR(layout.documentSize().height(), (595 + 420 + 595) * s, 1e-9);

    // A fixed scale leaves the width alone; a narrow view scrolls across.
    layout.setDisplaysPageBreaks(true);
    layout.setAutoScales(false);
    layout.setScaleFactor(0.5);
    expectNear(layout.pageRect(1), QRectF((611 - 297.5) / 2, 8 + 297.5 + 8, 297.5, 210));
    layout.setScaleFactor(2.0);
    EXPECT_EQ(layout.documentSize().width(), 595 * 2 + 16);
}

TEST(PageLayout, ZoomStepsMoveAlongTheTableAndStopAtItsEnds)
{
    struct Case {
        double scale;
        double in;
        double out;
    };
    const Case cases[] = {
        { 1.0, 1.25, 0.75 },
        { 1.1, 1.25, 1.0 },
        { 0.25, 1.0 / 3, 0.25 },
        { 4.0, 4.0, 3.0 },
        { 10.0, 4.0, 3.0 },
        { 0.01, 1.0 / 3, 0.25 },
        { 2.0 / 3 + 1e-9, 0.75, 0.5 },
    };
    PageLayout layout;
    layout.setPages({ upright() });
    layout.setViewportSize(QSizeF(500, 700));
    layout.setAutoScales(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        layout.setScaleFactor(c.scale);
        EXPECT_GE(layout.scale(), PageLayout::minimumScale());
        EXPECT_LE(layout.scale(), PageLayout::maximumScale());
        EXPECT_NEAR(layout.nextZoomInScale(), c.in, 1e-9);
        EXPECT_NEAR(layout.nextZoomOutScale(), c.out, 1e-9);
    }
    EXPECT_EQ(PageLayout::minimumScale(), 0.25);
    EXPECT_EQ(PageLayout::maximumScale(), 4.0);

    // Steps go from the fitted scale while the page fits the view.
    layout.setAutoScales(true);
    EXPECT_NEAR(layout.scale(), 684.0 / 595, 1e-9);
    EXPECT_NEAR(layout.nextZoomInScale(), 1.25, 1e-9);
    EXPECT_NEAR(layout.nextZoomOutScale(), 1.0, 1e-9);
}

TEST(PageLayout, PageAtFindsThePageUnderAPointOrWithNearestTheClosestOne)
{
    struct Case {
        QPointF point;
        int exact;
        int nearest;
    };
    const Case cases[] = {
        { { 300, 300 }, 0, 0 }, // on the first page
        { { 300, 605 }, -1, 0 }, // in the gap, nearer the page above
        { { 300, 609 }, -1, 1 }, // in the gap, nearer the page below
        { { 20, 300 }, -1, 0 }, // beside the narrow first page
        { { 20, 700 }, 1, 1 }, // the turned page is wider
        { { 300, 2 }, -1, 0 }, // above the column
        { { 300, 1640 }, -1, 2 }, // below it
        { { -500, 9000 }, -1, 2 }, // far away
        { { 515, 1634 }, 2, 2 }, // the last page's far corner
    };
    const PageLayout layout = column();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x() << "," << c.point.y());
        EXPECT_EQ(layout.pageAt(c.point, false), c.exact);
        EXPECT_EQ(layout.pageAt(c.point, true), c.nearest);
    }

    PageLayout single;
    single.setPages({ upright(), upright(), upright() });
    single.setViewportSize(QSizeF(500, 700));
    single.setCurrentPage(2);
    EXPECT_EQ(single.pageAt(single.pageRect(2).center(), false), 2);
    EXPECT_EQ(single.pageAt(QPointF(2, 2), false), -1);
    EXPECT_EQ(single.pageAt(QPointF(2, 2), true), 2);
}

TEST(PageLayout, MostVisiblePageIsTheOneWithMostOfItsHeightInTheArea)
{
    struct Case {
        double top;
        double height;
        int page;
    };
    const Case cases[] = {
        { 400, 400, 0 }, // 203 of page 0 against 189 of page 1
        { 450, 400, 1 }, // 153 against 239
        { 503, 208, 0 }, // 100 each: the first wins
        { 604, 6, -1 }, // only the gap
        { 700, 100, 1 }, // inside page 1
        { 0, 5000, 0 }, // all of every page: the taller first page
    };
    const PageLayout layout = column();
    for (const Case& c : cases)
        EXPECT_EQ(layout.mostVisiblePage(QRectF(0, c.top, 611, c.height)), c.page) << c.top;
}

TEST(PageLayout, PagePointsMapBothWaysForEveryRotationAlsoBesideThePage)
{
    // The displayed page's top-left corner is this corner of the crop box, and 10 across and 20 down from
    // it (at scale 2) moves so in page space.
    struct Case {
        PdfPageGeometry geometry;
        QPointF corner;
        QPointF step;
    };
    const QRectF crop(30, 40, 420, 595);
    const QRectF media(0, 0, 480, 660);
    const Case cases[] = {
        { { media, crop, 0 }, { 30, 635 }, { 5, -10 } },
        { { media, crop, 90 }, { 30, 40 }, { 10, 5 } },
        { { media, crop, 180 }, { 450, 40 }, { -5, 10 } },
        { { media, crop, 270 }, { 450, 635 }, { -10, -5 } },
    };
    for (const PageLayout::DisplayMode mode : { PageLayout::SinglePageContinuous, PageLayout::SinglePage }) {
        PageLayout layout;
        std::vector<PdfPageGeometry> pages { upright() };
        for (const Case& c : cases)
            pages.push_back(c.geometry);
        layout.setPages(pages);
        layout.setDisplayMode(mode);
        layout.setViewportSize(QSizeF(700, 900));
        layout.setAutoScales(false);
        layout.setScaleFactor(2.0);
        for (int index = 1; index <= 4; ++index) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", rotation " << cases[index - 1].geometry.rotation);
            layout.setCurrentPage(index);
            const Case& c = cases[index - 1];
            const QPointF topLeft = layout.pageRect(index).topLeft();
            expectNear(layout.toPage(topLeft, index), c.corner);
            expectNear(layout.toPage(topLeft + QPointF(10, 20), index), c.corner + c.step);
            expectNear(layout.fromPage(c.corner, index), topLeft);
            // On the page, beside it, in the media box outside the crop box, far away.
            for (const QPointF point : { QPointF(200, 300), QPointF(-40, 20), QPointF(0, 0), QPointF(3000, -900) })
                expectNear(layout.toPage(layout.fromPage(point, index), index), point, 1e-9);
            for (const QPointF offset : { QPointF(100, 100), QPointF(-60, 40), QPointF(-1000, 5000) }) {
                const QPointF shown = topLeft + offset;
                expectNear(layout.fromPage(layout.toPage(shown, index), index), shown, 1e-9);
            }
        }
    }
}

TEST(PageLayout, AnEmptyDocumentOrAViewOfNoSizeHasNoPagesAndNoNonsense)
{
    PageLayout empty;
    for (const auto mode : { PageLayout::SinglePage, PageLayout::SinglePageContinuous }) {
        empty.setDisplayMode(mode);
        empty.setViewportSize(QSizeF(500, 700));
        empty.setCurrentPage(3);
        EXPECT_EQ(empty.pageCount(), 0);
        EXPECT_EQ(empty.currentPage(), 0);
        EXPECT_EQ(empty.documentSize(), QSizeF(0, 0));
        EXPECT_FALSE(empty.isLaidOut(0));
        EXPECT_TRUE(empty.pageRect(0).isEmpty());
        EXPECT_TRUE(empty.pagesIn(QRectF(0, 0, 500, 700)).empty());
        EXPECT_EQ(empty.pageAt(QPointF(10, 10), true), -1);
        EXPECT_EQ(empty.mostVisiblePage(QRectF(0, 0, 500, 700)), -1);
        EXPECT_GT(empty.scale(), 0);
    }

    // Before the view has a size, the pages still get a usable scale and place.
    for (const auto mode : { PageLayout::SinglePage, PageLayout::SinglePageContinuous }) {
        PageLayout unsized;
        unsized.setPages({ upright(), upright() });
        unsized.setDisplayMode(mode);
        EXPECT_GT(unsized.scale(), 0);
        EXPECT_FALSE(unsized.pageRect(0).isEmpty());
        EXPECT_EQ(unsized.pageAt(unsized.pageRect(0).center(), false), 0);
    }
}
