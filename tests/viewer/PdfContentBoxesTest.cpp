#include "viewer/PdfContentBoxes.h"
#include "viewer/PdfContentElement.h"

#include <gtest/gtest.h>

#include <iterator>
#include <utility>
#include <vector>

namespace
{

// The same numbers to the last bit: a rectangle's own comparison allows for rounding.
bool sameRect(const QRectF& a, const QRectF& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

} // namespace

// An element's boxes give back exactly the rectangles their box strings give, however many there are: the
// first two are held in place, any more in a block of their own. Copies are equal, and so are moved ones.
TEST(PdfContentBoxes, GiveBackTheRectanglesOfTheirBoxStringsExactlyHoweverManyThereAre)
{
    const char* const boxStrings[]
        = { "72.10 614.30 540.70 626.90", "0.1 1e-30 3e38 2e-30", "abc", "1e-45 0 3e-45 1", "-7 -3.3 2.2 1", "" };
    for (size_t count = 0; count <= std::size(boxStrings); ++count) {
        SCOPED_TRACE(count);
        PdfContentBoxes boxes;
        std::vector<QRectF> rects;
        for (size_t i = 0; i < count; ++i) {
            rects.push_back(PdfContentElement::boxStringToCGRect(QLatin1StringView(boxStrings[i])));
            boxes.push_back(rects.back());
        }
        ASSERT_EQ(boxes.size(), count);
        EXPECT_EQ(boxes.empty(), count == 0);
        size_t at = 0;
        for (const QRectF& box : boxes) {
            EXPECT_TRUE(sameRect(box, rects[at])) << at;
            EXPECT_TRUE(sameRect(boxes[at], rects[at])) << at;
            ++at;
        }
        EXPECT_EQ(at, count);

        PdfContentBoxes copy = boxes;
        EXPECT_TRUE(copy == boxes);
        const PdfContentBoxes moved = std::move(copy);
        EXPECT_TRUE(moved == boxes);
        boxes.push_back(QRectF(1, 2, 3, 4));
        EXPECT_FALSE(moved == boxes);
        boxes.clear();
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(boxes.begin(), boxes.end());
    }
}
