#include "platform/pdf/PageImagePool.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/RenderService.h"
#include "tests/support/ImageInk.h"
#include "tests/support/PdfFixture.h"
#include "tools/standin/PdfWriter.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using platform::RenderService;

namespace
{

const QSizeF a5(420, 595);

// Long enough at this resolution that the next request arrives while it renders.
constexpr double slowResolution = 6.0;

bool waitFor(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, 20000);
}

} // namespace

TEST(RenderService, RenderedPagesReachTheCacheAndTheSignalOnTheMainThread)
{
    PdfFixture fixture;
    const auto document = platform::PdfDocument::open(fixture.path());
    ASSERT_TRUE(document);
    RenderService service(fixture.path(), 2);
    std::vector<std::pair<int, double>> delivered;
    QObject::connect(&service, &RenderService::pageRendered, [&](int page, double resolution) {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        // The image is in the cache by the time the signal says so.
        EXPECT_TRUE(service.cache().contains(page, resolution));
        delivered.emplace_back(page, resolution);
    });

    service.request(
        { { 1, 1.5, document->pageGeometry(1).displaySize() }, { 2, 0.75, document->pageGeometry(2).displaySize() } });
    ASSERT_TRUE(waitFor([&] { return delivered.size() == 2; }));
    EXPECT_EQ(service.outstanding(), 0);
    for (const auto& [page, resolution] : delivered) {
        SCOPED_TRACE(page);
        const QImage image = service.cache().exact(page, resolution);
        const platform::PdfPageGeometry& geometry = document->pageGeometry(page);
        EXPECT_EQ(image.size(), (geometry.displaySize() * resolution).toSize());
        const PdfFixture::Page& shown = fixture.pages()[size_t(page)];
        EXPECT_GT(inkAround(image, (geometry.toDisplay(shown.wordBox.center()) * resolution).toPoint()), 100);
    }

    // What is cached already is not rendered again.
    service.request({ { 1, 1.5, a5 } });
    EXPECT_EQ(service.outstanding(), 0);
}

TEST(RenderService, ANewRequestListReplacesTheRequestsNotYetStarted)
{
    PdfFixture fixture(10);
    RenderService service(fixture.path(), 1);
    std::vector<int> rendered;
    QObject::connect(&service, &RenderService::pageRendered, [&](int page, double) { rendered.push_back(page); });

    std::vector<RenderService::Request> scrolledPast { { 0, slowResolution, a5 } };
    for (int page = 1; page < 9; ++page)
        scrolledPast.push_back({ page, 1.0, a5 });
    service.request(scrolledPast);
    service.request({ { 9, 1.0, a5 }, { 0, slowResolution, a5 } });

    ASSERT_TRUE(waitFor([&] { return service.outstanding() == 0; }));
    // Page 0 was under way (or asked for again) and renders once; the pages scrolled past never render.
    std::sort(rendered.begin(), rendered.end());
    EXPECT_EQ(rendered, (std::vector<int> { 0, 9 }));
}

TEST(RenderService, DestroyedWhileRenderingItDeliversNothingAfterwards)
{
    PdfFixture fixture(4);
    int delivered = 0;
    QObject receiver;
    {
        RenderService service(fixture.path(), 1);
        QObject::connect(&service, &RenderService::pageRendered, &receiver, [&] { ++delivered; });
        service.request({ { 0, 0.5, a5 }, { 1, slowResolution, a5 }, { 2, slowResolution, a5 } });
        // The worker goes on to page 1 as soon as it has handed page 0 over.
        ASSERT_TRUE(waitFor([&] { return delivered == 1; }));
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 1);
}

TEST(RenderService, APageTooLargeIsRenderedSmallerNotAsAGiantImage)
{
    // A banner page 14,400 points long: at one pixel per point far past what one image may hold.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("banner.pdf"));
    standin::PdfWriter writer;
    const QRectF banner(0, 0, 14400, 100);
    writer.addPage(banner);
    writer.addText(1, QPointF(20, 40), 24, QStringLiteral("Banner"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(writer.document());
    file.close();

    RenderService service(path, 1);
    QSignalSpy rendered(&service, &RenderService::pageRendered);
    service.request({ { 0, 1.0, banner.size() } });
    ASSERT_TRUE(rendered.wait(20000));
    const QImage image = service.cache().exact(0, 1.0);
    ASSERT_FALSE(image.isNull());
    EXPECT_LE(image.width(), 8192);
    EXPECT_GE(image.width(), 8000);
    EXPECT_NEAR(double(image.height()) / image.width(), 100.0 / 14400, 0.002);
}

TEST(RenderService, APageThatCannotRenderDeliversNothing)
{
    PdfFixture fixture(2);
    QTemporaryDir dir;
    const QString notPdf = dir.filePath(QStringLiteral("not.pdf"));
    QFile file(notPdf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html>Ikke funnet</html>");
    file.close();

    struct Case {
        QString path;
        RenderService::Request request;
    };
    const Case cases[] = {
        { fixture.path(), { 7, 1.0, a5 } },
        { fixture.path(), { -1, 1.0, a5 } },
        { notPdf, { 0, 1.0, a5 } },
        { dir.filePath(QStringLiteral("missing.pdf")), { 0, 1.0, a5 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path.toStdString() << " page " << c.request.page);
        RenderService service(c.path, 1);
        QSignalSpy rendered(&service, &RenderService::pageRendered);
        service.request({ c.request });
        ASSERT_TRUE(waitFor([&] { return service.outstanding() == 0; }));
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(rendered.count(), 0);
        EXPECT_EQ(service.cache().count(), 0);
    }

    // The worker goes on with the next request after one that failed.
    RenderService service(fixture.path(), 1);
    QSignalSpy rendered(&service, &RenderService::pageRendered);
    service.request({ { 7, 1.0, a5 }, { 1, 1.0, a5 } });
    ASSERT_TRUE(rendered.wait(20000));
    EXPECT_EQ(rendered.count(), 1);
    EXPECT_EQ(rendered.at(0).at(0).toInt(), 1);
}

TEST(RenderService, APageIsRenderedIntoTheMemoryOfAnImageTheCacheDropped)
{
    PdfFixture fixture(3);
    const auto document = platform::PdfDocument::open(fixture.path());
    ASSERT_TRUE(document);
    platform::PageImagePool& pool = platform::PageImagePool::shared();
    pool.release();
    // A cache that holds the newest image only.
    RenderService service(fixture.path(), 1, 1);
    QSignalSpy rendered(&service, &RenderService::pageRendered);
    const uchar* firstMemory = nullptr;
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        service.request({ { page, 2.0, a5 } });
        ASSERT_TRUE(rendered.wait(20000));
        const QImage image = service.cache().exact(page, 2.0);
        // The same pixels as the engine renders them.
        EXPECT_EQ(image, document->render(page, 2.0));
        // Each image but the first was made in place of the one before, whose memory the pool keeps: page 0's
        // for page 2.
        EXPECT_EQ(pool.keptCount(), page == 0 ? 0 : 1);
        if (page == 0) {
            firstMemory = image.constBits();
        } else if (page == 2) {
            EXPECT_EQ(image.constBits(), firstMemory);
        }
    }
}

TEST(RenderService, TheCacheHoldsWhatIsAskedForAndLetsTheRestGoAsNewImagesArriveOrOnceRenderingRests)
{
    PdfFixture fixture(6);
    RenderService service(fixture.path(), 1);
    QSignalSpy rendered(&service, &RenderService::pageRendered);
    // About 9 MB an image: six of them fit in the cap.
    constexpr double resolution = 3.0;
    std::vector<RenderService::Request> all;
    for (int page = 0; page < 6; ++page)
        all.push_back({ page, resolution, a5 });
    const qint64 imageBytes = RenderService::imageBytes(all.front());
    ASSERT_LE(imageBytes * 6, RenderService::defaultCacheBytes);
    service.request(all);
    EXPECT_EQ(service.cache().capacity(), imageBytes * 6);
    ASSERT_TRUE(waitFor([&] { return service.cache().count() == 6 && service.outstanding() == 0; }));
    EXPECT_EQ(service.cache().bytes(), imageBytes * 6);

    // Zoomed out on the first two pages: the images of before stay to be painted until the new ones arrive, and
    // then only as far as the new ones leave room.
    const double zoomedOut = 2.0;
    service.request({ { 0, zoomedOut, a5 }, { 1, zoomedOut, a5 } });
    const qint64 need = 2 * RenderService::imageBytes({ 0, zoomedOut, a5 });
    EXPECT_EQ(service.cache().capacity(), need);
    EXPECT_EQ(service.cache().count(), 6);
    ASSERT_TRUE(waitFor([&] { return service.cache().contains(1, zoomedOut) && service.outstanding() == 0; }));
    EXPECT_LE(service.cache().bytes(), need + imageBytes);

    // Rendering rests: the cache holds what was asked for, and the memory of the dropped images went back to
    // the system with them.
    ASSERT_TRUE(waitFor([&] { return service.cache().count() == 2; }));
    EXPECT_EQ(service.cache().bytes(), need);
    EXPECT_TRUE(service.cache().contains(0, zoomedOut));
    EXPECT_TRUE(waitFor([] { return platform::PageImagePool::shared().keptCount() == 0; }));
    EXPECT_EQ(rendered.count(), 8);

    // Asked for more than the cap holds, the cache keeps what is asked for.
    std::vector<RenderService::Request> large;
    for (int page = 0; page < 6; ++page)
        large.push_back({ page, 4.0, a5 });
    ASSERT_GT(RenderService::imageBytes(large.front()) * 6, RenderService::defaultCacheBytes);
    service.request(large);
    EXPECT_EQ(service.cache().capacity(), RenderService::defaultCacheBytes);
    ASSERT_TRUE(waitFor([&] { return service.outstanding() == 0; }));
    EXPECT_EQ(service.cache().count(), 6);
}

TEST(RenderService, TheImageMemoryOfAClosedBookGoesBackToTheSystemSoonAfter)
{
    PdfFixture fixture(2);
    platform::PageImagePool& pool = platform::PageImagePool::shared();
    pool.release();
    {
        RenderService service(fixture.path(), 1);
        QSignalSpy rendered(&service, &RenderService::pageRendered);
        service.request({ { 0, 2.0, a5 }, { 1, 2.0, a5 } });
        ASSERT_TRUE(waitFor([&] { return rendered.count() == 2; }));
    }
    // Kept a while for a book opened next, then given back.
    EXPECT_EQ(pool.keptCount(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pool.keptCount() == 0; }, 30000));
}
