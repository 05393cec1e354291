#include "model/Book.h"
#include "model/Product.h"
#include "platform/pdf/RenderService.h"
#include "tests/viewer/ViewerFixture.h"
#include "viewer/BookViewerWindowController.h"
#include "viewer/ModPDFView.h"

#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <cmath>

class PageBoundariesTest : public ViewerFixture
{
};

// The mathematics book in one column fitted to the width, zoomed out step by step with the toolbar: wherever two
// pages meet, the painted window shows the one page's white margin going straight into the next one's, with no
// row of the grey background between them, at every boundary and every zoom.
TEST_F(PageBoundariesTest, PagesMeetWithoutAGreyLineAtEveryBoundaryOfTheColumnAtEveryZoom)
{
    signIn();
    productWithID(mathematics)->mostRecentlyUsedBook()->setCurrentPage(1);
    BookViewerWindowController* viewer = openBook(mathematics);
    ASSERT_NE(viewer, nullptr);
    waitPast(450);
    ModPDFView* view = viewer->pdfView();
    const auto button
        = [&](const char* name) { return viewer->window()->findChild<QToolButton*>(QString::fromLatin1(name)); };
    QTest::mouseClick(button("fitPageWidthButton"), Qt::LeftButton);
    QScrollBar* down = view->verticalScrollBar();
    QScrollBar* across = view->horizontalScrollBar();
    const double ratio = view->viewport()->devicePixelRatioF();
    int zooms = 0;
    while (view->canZoomOut()) {
        QTest::mouseClick(button("zoomOutButton"), Qt::LeftButton);
        ++zooms;
        const double resolution = view->scaleFactor() * ratio;
        for (int page = 0; page + 1 < view->layout().pageCount(); ++page) {
            SCOPED_TRACE(testing::Message() << "scale " << view->scaleFactor() << ", below page " << page + 1);
            const QRectF upper = view->layout().pageRect(page);
            down->setValue(int(upper.bottom()) - view->viewport()->height() / 2);
            ASSERT_TRUE(waitFor([&] {
                const platform::PageImageCache& cache = view->renderService()->cache();
                return cache.contains(page, resolution) && cache.contains(page + 1, resolution);
            }));
            const QImage shot = view->viewport()->grab().toImage();
            // In device pixels, a few pixels inside the column's sides.
            const int boundary = int(std::lround((upper.bottom() - down->value()) * ratio));
            const int left = int(std::ceil((upper.left() - across->value()) * ratio)) + 3;
            const int right = int(std::floor((upper.right() - across->value()) * ratio)) - 3;
            ASSERT_LT(left, right);
            for (int row = boundary - 3; row <= boundary + 2; ++row) {
                int notWhite = 0;
                for (int x = left; x <= right; ++x)
                    notWhite += shot.pixel(x, row) != qRgb(255, 255, 255);
                EXPECT_EQ(notWhite, 0) << "row " << row << " of the boundary at " << boundary;
            }
        }
    }
    EXPECT_GE(zooms, 4);
}
