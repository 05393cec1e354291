#include "platform/pdf/PageImageCache.h"

#include <gtest/gtest.h>

using platform::PageImageCache;

namespace
{

// A square image of one colour: 10 pixels across take 400 bytes.
QImage square(int side, QRgb colour)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

QRgb colourOf(const QImage& image)
{
    return image.isNull() ? 0 : image.pixel(0, 0);
}

} // namespace

TEST(PageImageCache, PassingTheCapEvictsTheLeastRecentlyUsedFirst)
{
    PageImageCache cache(1200);
    for (int page = 0; page < 3; ++page)
        cache.insert(page, 1.0, square(10, qRgb(page, 0, 0)));
    EXPECT_EQ(cache.count(), 3);
    EXPECT_EQ(cache.bytes(), 1200);

    // Reading an image makes it recent: page 1 is now the oldest.
    EXPECT_EQ(colourOf(cache.exact(0, 1.0)), qRgb(0, 0, 0));
    cache.insert(3, 1.0, square(10, qRgb(3, 0, 0)));
    EXPECT_FALSE(cache.contains(1, 1.0));
    for (int page : { 0, 2, 3 })
        EXPECT_TRUE(cache.contains(page, 1.0)) << page;
    EXPECT_EQ(cache.bytes(), 1200);

    // So does finding the closest image: page 0 is the oldest now.
    EXPECT_EQ(colourOf(cache.closest(2, 3.0)), qRgb(2, 0, 0));
    cache.insert(4, 1.0, square(10, qRgb(4, 0, 0)));
    EXPECT_FALSE(cache.contains(0, 1.0));
    for (int page : { 2, 3, 4 })
        EXPECT_TRUE(cache.contains(page, 1.0)) << page;

    // A new image under a key already held replaces it and is counted once.
    cache.insert(3, 1.0, square(10, qRgb(33, 0, 0)));
    EXPECT_EQ(cache.count(), 3);
    EXPECT_EQ(cache.bytes(), 1200);
    EXPECT_EQ(colourOf(cache.exact(3, 1.0)), qRgb(33, 0, 0));
}

TEST(PageImageCache, TheNewestImageStaysEvenAloneAboveTheCap)
{
    PageImageCache cache(1000);
    cache.insert(0, 1.0, square(10, qRgb(1, 0, 0)));
    cache.insert(1, 1.0, square(20, qRgb(2, 0, 0)));
    EXPECT_EQ(cache.count(), 1);
    EXPECT_EQ(cache.bytes(), 1600);
    EXPECT_EQ(colourOf(cache.exact(1, 1.0)), qRgb(2, 0, 0));

    cache.insert(2, 1.0, square(30, qRgb(3, 0, 0)));
    EXPECT_EQ(cache.count(), 1);
    EXPECT_EQ(cache.bytes(), 3600);
    EXPECT_FALSE(cache.contains(1, 1.0));

    // A small one after it brings the cache back under the cap.
    cache.insert(3, 1.0, square(10, qRgb(4, 0, 0)));
    EXPECT_EQ(cache.count(), 1);
    EXPECT_EQ(cache.bytes(), 400);

    cache.insert(4, 1.0, QImage());
    EXPECT_EQ(cache.count(), 1);
    EXPECT_FALSE(cache.contains(4, 1.0));
}

TEST(PageImageCache, ClosestPicksTheNearestResolutionOfTheSamePageOnly)
{
    PageImageCache cache(1 << 20);
    cache.insert(0, 0.5, square(10, qRgb(5, 0, 0)));
    cache.insert(0, 1.0, square(10, qRgb(10, 0, 0)));
    cache.insert(0, 2.0, square(10, qRgb(20, 0, 0)));
    cache.insert(1, 1.5, square(10, qRgb(15, 0, 0)));

    const std::pair<double, QRgb> cases[] = {
        { 1.4, qRgb(10, 0, 0) },
        { 1.6, qRgb(20, 0, 0) },
        { 0.1, qRgb(5, 0, 0) },
        { 9.0, qRgb(20, 0, 0) },
        { 0.7, qRgb(5, 0, 0) },
        { 1.0, qRgb(10, 0, 0) },
    };
    for (const auto& [resolution, colour] : cases)
        EXPECT_EQ(colourOf(cache.closest(0, resolution)), colour) << resolution;

    EXPECT_TRUE(cache.closest(2, 1.5).isNull());
    EXPECT_TRUE(cache.exact(0, 1.4).isNull());
    // A scale computed another way lands on the same image.
    EXPECT_EQ(colourOf(cache.exact(0, 0.1 * 10)), qRgb(10, 0, 0));
    EXPECT_EQ(colourOf(cache.exact(0, 2.0 / 3 * 3)), qRgb(20, 0, 0));
}

TEST(PageImageCache, ShrinkingDropsTheLeastRecentlyUsedDownToTheCapacityAndSparesTheWantedImages)
{
    struct Case {
        qint64 bytes;
        std::vector<std::pair<int, double>> wanted;
        std::vector<int> kept;
    };
    const Case cases[] = {
        // Pages 0 to 4 of 400 bytes each, page 0 the least recently used.
        { 2000, {}, { 0, 1, 2, 3, 4 } },
        { 1200, {}, { 2, 3, 4 } },
        { 1200, { { 0, 1.0 } }, { 0, 3, 4 } },
        { 0, { { 1, 1.0 }, { 3, 1.0 } }, { 1, 3 } },
        // Another resolution of a page is not that page's image.
        { 0, { { 2, 2.0 } }, {} },
        { 500, { { 4, 1.0 } }, { 4 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        PageImageCache cache(1 << 20);
        for (int page = 0; page < 5; ++page)
            cache.insert(page, 1.0, square(10, qRgb(page, 0, 0)));
        cache.setCapacity(c.bytes, c.wanted);
        EXPECT_EQ(cache.count(), 5);
        cache.shrink();
        std::vector<int> kept;
        for (int page = 0; page < 5; ++page)
            if (cache.contains(page, 1.0))
                kept.push_back(page);
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(cache.count(), int(kept.size()));
        EXPECT_EQ(cache.bytes(), 400 * qint64(kept.size()));
    }
}

TEST(PageImageCache, ImagesPastALoweredCapacityGoAsNewOnesArriveWhileTheWantedStayWhateverTheyTake)
{
    PageImageCache cache(1 << 20);
    for (int page = 0; page < 5; ++page)
        cache.insert(page, 1.0, square(10, qRgb(page, 0, 0)));
    // Zoomed: the pages wanted now are wanted at another resolution; those of before are still painted meanwhile.
    cache.setCapacity(1200, { { 1, 2.0 }, { 2, 2.0 }, { 0, 1.0 } });
    EXPECT_EQ(cache.count(), 5);

    // The least recently used give way, but page 0 as it was is wanted still.
    cache.insert(1, 2.0, square(10, qRgb(10, 0, 0)));
    EXPECT_EQ(cache.bytes(), 1200);
    for (int page = 0; page < 5; ++page)
        EXPECT_EQ(cache.contains(page, 1.0), page == 0 || page == 4) << page;
    EXPECT_TRUE(cache.contains(1, 2.0));

    // The wanted ones stay even past the capacity, the newest too; only the others give way.
    cache.insert(2, 2.0, square(20, qRgb(20, 0, 0)));
    EXPECT_EQ(cache.count(), 3);
    EXPECT_EQ(cache.bytes(), 2400);
    EXPECT_TRUE(cache.contains(0, 1.0));
    EXPECT_FALSE(cache.contains(4, 1.0));

    cache.setCapacity(0, { { 0, 1.0 } });
    cache.insert(6, 1.0, square(10, qRgb(60, 0, 0)));
    EXPECT_EQ(cache.count(), 2);
    EXPECT_TRUE(cache.contains(6, 1.0));
    cache.shrink();
    EXPECT_EQ(cache.count(), 1);
    EXPECT_TRUE(cache.contains(0, 1.0));
}
