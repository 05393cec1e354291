#include "platform/pdf/PageImagePool.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

using platform::PageImagePool;

namespace
{

// Every pixel different, so that a copy with rows out of place cannot pass for the original.
QImage pattern(int width, int height, QImage::Format format)
{
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (qsizetype x = 0; x < image.bytesPerLine(); ++x)
            row[x] = uchar(x * 7 + y * 13);
    }
    return image;
}

} // namespace

TEST(PageImagePool, ADroppedImageLendsItsMemoryToTheNextImageOfItsByteSize)
{
    PageImagePool& pool = PageImagePool::shared();
    pool.release();
    struct Case {
        int width;
        int height;
        QImage::Format format;
    };
    // Rows as long as their pixels, and rows padded past them (101 grey pixels take 104 bytes).
    for (const Case c : { Case { 640, 480, QImage::Format_RGB32 }, Case { 101, 37, QImage::Format_Grayscale8 },
             Case { 1240, 1754, QImage::Format_ARGB32_Premultiplied } }) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        pool.release();
        const QImage original = pattern(c.width, c.height, c.format);
        QImage copy = pool.copy(original);
        EXPECT_EQ(copy, original);
        EXPECT_EQ(copy.format(), original.format());
        EXPECT_EQ(copy.bytesPerLine(), original.bytesPerLine());
        EXPECT_NE(copy.constBits(), original.constBits());
        const uchar* memory = copy.constBits();

        copy = QImage();
        EXPECT_EQ(pool.keptCount(), 1);
        EXPECT_EQ(pool.keptBytes(), original.sizeInBytes());

        // Of another size: fresh memory, and the kept buffer stays for its own size.
        const QImage wider = pool.copy(pattern(c.width + 16, c.height, c.format));
        EXPECT_NE(wider.constBits(), memory);
        EXPECT_EQ(pool.keptCount(), 1);

        const QImage next = pool.copy(pattern(c.width, c.height, c.format).mirrored());
        EXPECT_EQ(next.constBits(), memory);
        EXPECT_EQ(next, pattern(c.width, c.height, c.format).mirrored());
        EXPECT_EQ(pool.keptCount(), 0);
    }
    pool.release();
    EXPECT_EQ(pool.keptBytes(), 0);
    EXPECT_TRUE(pool.copy(QImage()).isNull());
}

TEST(PageImagePool, ItKeepsNoMoreThanItsCapTheOldestGoingFirst)
{
    PageImagePool& pool = PageImagePool::shared();
    pool.release();
    // Four images of 20 MB: the fourth dropped would take the pool past its cap of 64 MB.
    const QImage original = pattern(2000, 2500, QImage::Format_RGB32);
    ASSERT_EQ(original.sizeInBytes(), 20000000);
    std::vector<QImage> copies;
    std::vector<const uchar*> memory;
    for (int i = 0; i < 4; ++i) {
        copies.push_back(pool.copy(original));
        memory.push_back(copies.back().constBits());
    }
    copies.clear();
    EXPECT_EQ(pool.keptCount(), 3);
    EXPECT_LE(pool.keptBytes(), PageImagePool::keptCap);

    // The first dropped went back to the system; the three others are lent again.
    std::vector<const uchar*> lent;
    for (int i = 0; i < 3; ++i) {
        copies.push_back(pool.copy(original));
        lent.push_back(copies.back().constBits());
    }
    std::sort(lent.begin(), lent.end());
    std::vector<const uchar*> expected(memory.begin() + 1, memory.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lent, expected);
    copies.clear();
    pool.release();
    EXPECT_EQ(pool.keptCount(), 0);
}

TEST(PageImagePool, WhatItKeepsGoesBackOnceItHasBeenIdle)
{
    PageImagePool& pool = PageImagePool::shared();
    pool.release();
    pool.copy(pattern(200, 300, QImage::Format_RGB32));
    ASSERT_EQ(pool.keptCount(), 1);

    pool.releaseWhenIdle(std::chrono::milliseconds(300));
    // Asking twice arms one release.
    pool.releaseWhenIdle(std::chrono::milliseconds(300));
    EXPECT_EQ(pool.keptCount(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(pool.keptCount(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pool.keptCount() == 0; }, 10000));

    // Once released, a later drop is kept again until the next release.
    pool.copy(pattern(200, 300, QImage::Format_RGB32));
    EXPECT_EQ(pool.keptCount(), 1);
    pool.release();
}
