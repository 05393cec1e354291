#include "platform/pdf/RenderService.h"
#include "tests/viewer/SoundtrackFixture.h"
#include "viewer/BookViewerWindowController.h"
#include "viewer/ModPDFView.h"

#include <QComboBox>
#include <QImage>
#include <QJsonObject>

#include <cmath>

namespace
{

// Left edges of the boxes, page space.
const QJsonArray boxesOfA { "100 300 200 340", "260 200 100 240" };
const QJsonArray boxOfB { "300 300 400 340" };
const QJsonArray boxWithoutId { "300 200 400 240" };
const QJsonArray boxesNeverDrawn { "150 450 150 500", "160 450  200 500", "1e39 450 200 500" };
const QJsonArray boxWithLeadingZero { "300 450 400 500" };
const QJsonArray boxOnPage5 { "100 100 200 140" };

const QColor active(15, 184, 61);

bool near(const QColor& actual, const QColor& expected)
{
    const int tolerance = 6;
    return std::abs(actual.red() - expected.red()) <= tolerance
        && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

// The resting colour, (0, 0.83, 0.55) at 30 %, over what was there.
QColor resting(const QColor& below)
{
    return QColor(int(std::lround(below.red() * 0.7)), int(std::lround(below.green() * 0.7 + 0.83 * 255 * 0.3)),
        int(std::lround(below.blue() * 0.7 + 0.55 * 255 * 0.3)));
}

} // namespace

class SoundtrackPageViewTest : public SoundtrackFixture
{
protected:
    void openBoxes()
    {
        QJsonObject withoutId = element("", "4", boxWithoutId);
        withoutId.remove("id");
        ASSERT_NO_FATAL_FAILURE(openWithPackage(packageOf({
            element("a", "4", boxesOfA),
            element("b", "4", boxOfB),
            withoutId,
            element("never", "4", boxesNeverDrawn),
            element("zero", "04", boxWithLeadingZero),
            element("other", "5", boxOnPage5),
            element("nowhere", "", boxOnPage5),
        })));
    }

    QImage shown(int page = pageIndex)
    {
        const double resolution = view->scaleFactor() * view->viewport()->devicePixelRatioF();
        EXPECT_TRUE(waitFor([this, page, resolution] {
            return view->renderService()->cache().contains(page, resolution)
                && view->renderService()->outstanding() == 0;
        }));
        return view->viewport()->grab().toImage();
    }

    QColor pixel(const QImage& image, QPointF pagePoint, int page = pageIndex) const
    {
        const QPointF spot = view->convertFromPage(pagePoint, page);
        return image.pixelColor(int(std::floor(spot.x())), int(std::floor(spot.y())));
    }
};

TEST_F(SoundtrackPageViewTest, ElementsAreGroupedByThePageNumberTheyGive)
{
    ASSERT_NO_FATAL_FAILURE(openBoxes());
    const auto& perPage = view->pdfContentElementsPerPage();
    EXPECT_EQ(perPage.size(), 3);
    ASSERT_EQ(perPage.value("4").size(), 4u);
    EXPECT_EQ(perPage.value("4")[0], &elements()[0]);
    EXPECT_EQ(perPage.value("4")[3], &elements()[3]);
    EXPECT_EQ(perPage.value("04").size(), 1u);
    EXPECT_EQ(perPage.value("5").size(), 1u);
}

// Page 4, whose crop box starts at (30, 40) inside its media box: the boxes land on their page points, every
// element in the resting colour while none is active, then the active one alone in its own colour.
TEST_F(SoundtrackPageViewTest, TheBoxesOfThePageAreOutlinedAndTheActiveElementAlone)
{
    ASSERT_NO_FATAL_FAILURE(openBoxes());
    // The open menu takes room from the page view: the page without boxes is taken where it then lies.
    viewer->actionAudioButton();
    view->shouldShowContentElements(false);
    const QImage before = shown();
    const QPointF a1(100, 320), a2(100, 220), b(300, 320), withoutId(300, 220), leadingZero(300, 475), never(150, 475),
        neverTop(180, 500);

    view->shouldShowContentElements(true);
    const QImage all = shown();
    for (QPointF point : { a1, a2, b, withoutId }) {
        SCOPED_TRACE(point.x() * 1000 + point.y());
        EXPECT_TRUE(near(pixel(all, point), resting(pixel(before, point))));
        // Two points wide, centred on the edge, nothing filled.
        EXPECT_EQ(pixel(all, point - QPointF(2.5, 0)), pixel(before, point - QPointF(2.5, 0)));
        EXPECT_EQ(pixel(all, point + QPointF(2.5, 0)), pixel(before, point + QPointF(2.5, 0)));
    }
    for (QPointF point : { leadingZero, never, neverTop })
        EXPECT_EQ(pixel(all, point), pixel(before, point));

    press(QPointF(150, 230));
    EXPECT_EQ(view->activeContentElementId(), QString("a"));
    EXPECT_EQ(plays->size(), 1u);
    const QImage one = shown();
    EXPECT_TRUE(near(pixel(one, a1), active));
    EXPECT_TRUE(near(pixel(one, a2), active));
    EXPECT_EQ(pixel(one, b), pixel(before, b));
    EXPECT_EQ(pixel(one, withoutId), pixel(before, withoutId));

    // While an element is active, other pages show no boxes at all; without one, their own.
    viewer->gotoPageNumber(5);
    const QPointF other(100, 120);
    const QImage otherPage = shown(4);
    view->setActiveContentElement(nullptr);
    const QImage otherPageResting = shown(4);
    EXPECT_TRUE(near(pixel(otherPageResting, other, 4), resting(pixel(otherPage, other, 4))));

    // In the second mode there are no boxes.
    viewer->gotoPageNumber(4);
    viewer->audioMenuPopupButton()->setCurrentIndex(1);
    viewer->actionAudioMenuPopupButtonSelected();
    EXPECT_EQ(pixel(shown(), a1), pixel(before, a1));
}

TEST_F(SoundtrackPageViewTest, APressActivatesTheElementUnderItOnlyWhileTheBoxesShow)
{
    ASSERT_NO_FATAL_FAILURE(openBoxes());
    press(QPointF(150, 320));
    EXPECT_FALSE(view->hasActiveContentElement());
    EXPECT_TRUE(plays->empty());

    viewer->actionAudioButton();
    struct Case {
        QPointF at;
        const char* active; // none: no element is active
        size_t plays;
        bool playing;
    } cases[] = {
        { { 150, 320 }, "a", 1, true },
        { { 350, 320 }, "b", 2, true },
        { { 250, 320 }, nullptr, 2, false },
        { { 240, 230 }, "a", 3, true },
        // Played, but never drawn as the active one.
        { { 350, 230 }, nullptr, 4, true },
        { { 150, 475 }, nullptr, 4, false },
        { { 170, 475 }, nullptr, 4, false },
        { { 350, 475 }, nullptr, 4, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at.x() * 1000 + c.at.y());
        click(c.at);
        EXPECT_EQ(view->activeContentElementId(), c.active ? std::optional<QString>(c.active) : std::nullopt);
        EXPECT_EQ(plays->size(), c.plays);
        EXPECT_EQ(viewer->soundtrackAudioPlayer() != nullptr, c.playing);
    }
}
