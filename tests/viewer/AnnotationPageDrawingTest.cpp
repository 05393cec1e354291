#include "model/Annotation.h"
#include "platform/pdf/PageLayout.h"
#include "platform/pdf/RenderService.h"
#include "tests/viewer/AnnotationFixture.h"
#include "viewer/BookViewerWindowController.h"
#include "viewer/ModPDFView.h"

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTest>

#include <cmath>
#include <functional>

namespace
{

bool near(const QColor& actual, const QColor& expected)
{
    const int tolerance = 6;
    return std::abs(actual.red() - expected.red()) <= tolerance
        && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

QColor blueOver(const QColor& below, double alpha)
{
    return QColor(int(std::lround(below.red() * (1 - alpha))), int(std::lround(below.green() * (1 - alpha))),
        int(std::lround(below.blue() * (1 - alpha) + 255 * alpha)));
}

} // namespace

class AnnotationPageDrawingTest : public AnnotationFixture
{
protected:
    QImage shown()
    {
        // The page's own rendering at this scale, not a scaled earlier one.
        const double resolution = view->scaleFactor() * view->viewport()->devicePixelRatioF();
        EXPECT_TRUE(waitFor([this, resolution] {
            return view->renderService()->cache().contains(pageIndex, resolution)
                && view->renderService()->outstanding() == 0;
        }));
        return view->viewport()->grab().toImage();
    }

    // The view as it shows the page with no annotation on it.
    QImage bare()
    {
        const std::vector<Annotation*> annotations = onPage();
        for (Annotation* annotation : annotations)
            viewer->removeAnnotation(annotation);
        const QImage image = shown();
        for (Annotation* annotation : annotations)
            viewer->addAnnotation(annotation);
        return image;
    }

    // What the view must show: every annotation of the page drawn directly onto the bare page, in order.
    QImage drawnDirectly(const QImage& bare) const
    {
        QImage expected = bare.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&expected);
        const platform::PdfPageGeometry& page = view->layout().page(pageIndex);
        const QPointF origin = page.cropBox.topLeft();
        const QPointF o = view->convertFromPage(origin, pageIndex);
        const QPointF x = view->convertFromPage(origin + QPointF(1, 0), pageIndex) - o;
        const QPointF y = view->convertFromPage(origin + QPointF(0, 1), pageIndex) - o;
        painter.setTransform(QTransform(x.x(), x.y(), y.x(), y.y(), o.x(), o.y()));
        for (const Annotation* annotation : onPage())
            annotation->drawInContext(painter, &page, annotation == viewer->selectedAnnotation());
        return expected;
    }

    // Pixels of the two images further apart than rounding takes them.
    static int pixelsApart(const QImage& a, const QImage& b)
    {
        const QImage left = a.convertToFormat(QImage::Format_ARGB32);
        const QImage right = b.convertToFormat(QImage::Format_ARGB32);
        if (left.size() != right.size())
            return left.width() * left.height();
        int apart = 0;
        for (int y = 0; y < left.height(); ++y) {
            for (int x = 0; x < left.width(); ++x) {
                const QRgb p = left.pixel(x, y);
                const QRgb q = right.pixel(x, y);
                apart += std::abs(qRed(p) - qRed(q)) > 2 || std::abs(qGreen(p) - qGreen(q)) > 2
                    || std::abs(qBlue(p) - qBlue(q)) > 2;
            }
        }
        return apart;
    }

    QColor pixel(const QImage& image, QPointF pagePoint) const
    {
        // The pixel that holds the point.
        const QPointF spot = at(pagePoint);
        return image.pixelColor(int(std::floor(spot.x())), int(std::floor(spot.y())));
    }
};

// On the page whose crop box starts at (30, 40) inside its media box, at two zoom levels: each stored point
// lands where the page puts that point of its own space, the stroke is two points wide, the selection's
// fill and handles and a note's square sit on the annotation.
TEST_F(AnnotationPageDrawingTest, AnnotationsLandOnTheirPagePointsAtEveryZoom)
{
    ASSERT_NO_FATAL_FAILURE(openOffsetPage());
    for (double scale : { 1.0, 2.0 }) {
        SCOPED_TRACE(scale);
        view->setScaleFactor(scale);
        viewer->gotoPageNumber(4);
        const QImage before = shown();
        Annotation* shape = addAnnotation(AnnotationTypeRectangle, QRectF(100, 300, 100, 60), AnnotationColorRed);
        Annotation* note = addAnnotation(AnnotationTypeStickyNote, QRectF(300, 330, 22, 22), AnnotationColorYellow);
        view->redisplay();
        const QImage drawn = shown();

        const QColor red(255, 0, 0);
        // The stroke is centred on the edges: 1 point either side of x = 100, not 2.
        EXPECT_TRUE(near(pixel(drawn, { 100, 330 }), red));
        if (scale >= 2) {
            EXPECT_TRUE(near(pixel(drawn, { 100.6, 330 }), red));
            EXPECT_TRUE(near(pixel(drawn, { 99.4, 330 }), red));
        }
        EXPECT_EQ(pixel(drawn, { 97.5, 330 }), pixel(before, { 97.5, 330 }));
        EXPECT_TRUE(near(pixel(drawn, { 150, 360 }), red));
        EXPECT_EQ(pixel(drawn, { 150, 363 }), pixel(before, { 150, 363 }));
        EXPECT_EQ(pixel(drawn, { 150, 330 }), pixel(before, { 150, 330 }));
        EXPECT_TRUE(near(pixel(drawn, { 301, 331 }), QColor(255, 255, 0)));
        EXPECT_TRUE(near(pixel(drawn, { 321, 351 }), QColor(255, 255, 0)));
        EXPECT_EQ(pixel(drawn, { 323.5, 340 }), pixel(before, { 323.5, 340 }));

        viewer->selectAnnotation(shape);
        const QImage selected = shown();
        EXPECT_TRUE(near(pixel(selected, { 150, 330 }), blueOver(pixel(before, { 150, 330 }), 0.25)));
        // Inside the lower-left handle's circle, outside the rectangle and its stroke.
        EXPECT_TRUE(near(pixel(selected, { 98, 298 }), blueOver(pixel(before, { 98, 298 }), 0.7)));

        viewer->removeAnnotation(shape);
        viewer->removeAnnotation(note);
        viewer->clearAnnotationSelection();
    }
}

// A drag repaints where the annotation was and where it is, handles included, and leaves the rest of the
// page alone: no trail behind it, no work for the rest of the view.
TEST_F(AnnotationPageDrawingTest, ADragRepaintsTheOldAndTheNewPlaceOnly)
{
    ASSERT_NO_FATAL_FAILURE(openOffsetPage());
    Annotation* shape = addAnnotation(AnnotationTypeEllipse, QRectF(100, 300, 100, 60), AnnotationColorRed);
    struct PaintRecorder : QObject {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } recorder;
    press(QPointF(150, 330));
    shown();
    // The repaint the selection asked for is done before the drag.
    QApplication::processEvents();
    view->viewport()->installEventFilter(&recorder);
    const auto onView = [this](const QRectF& pageRect) {
        return QRectF(at(pageRect.topLeft()), at(pageRect.bottomRight())).normalized().toAlignedRect();
    };
    // The handles reach 5 points beyond the corners.
    const QRect before = onView(QRectF(95, 295, 110, 70));
    drag(QPointF(180, 250));
    QApplication::processEvents();
    const QRect after = onView(QRectF(125, 215, 110, 70));
    EXPECT_FLOAT_EQ(shape->point1x(), 130);
    EXPECT_FLOAT_EQ(shape->point1y(), 220);
    EXPECT_TRUE(recorder.painted.contains(before)) << before.x() << "," << before.y();
    EXPECT_TRUE(recorder.painted.contains(after)) << after.x() << "," << after.y();
    EXPECT_LT(recorder.painted.boundingRect().width() * recorder.painted.boundingRect().height(),
        view->viewport()->width() * view->viewport()->height() / 4);
    release(QPointF(180, 250));
}

// However an annotation changes, behind the view's back or through it, the next repaint shows every annotation
// as drawing them one after another onto the page does: none left where it was, none drawn twice, later ones
// over the selected one, at any zoom and scroll position.
TEST_F(AnnotationPageDrawingTest, TheViewShowsTheAnnotationsAsDrawnOneByOneAfterEveryChange)
{
    ASSERT_NO_FATAL_FAILURE(openOffsetPage());
    QImage page = bare();
    QRandomGenerator random(4711);
    const qint32 types[] = { AnnotationTypeEllipse, AnnotationTypeRectangle, AnnotationTypeStickyNote };
    for (int i = 0; i < 40; ++i) {
        const qint32 type = types[i % 3];
        const QPointF corner(60 + random.bounded(300.0), 80 + random.bounded(440.0));
        const QSizeF size = type == AnnotationTypeStickyNote
            ? QSizeF(22, 22)
            : QSizeF(20 + random.bounded(70.0), 15 + random.bounded(50.0));
        addAnnotation(type, QRectF(corner, size), 1 + i % 5);
    }
    Annotation* middle = onPage()[17];
    const struct {
        const char* name;
        std::function<void()> change;
        bool newPage;
    } steps[] = {
        { "drawn the first time", [] {}, false },
        { "drawn again unchanged", [] {}, false },
        { "one in the middle recoloured", [&] { onPage()[10]->setColor(AnnotationColorGreen); }, false },
        { "one in the middle moved",
            [&] {
                onPage()[12]->setPoint1x(onPage()[12]->point1x() + 15);
                onPage()[12]->setPoint2x(onPage()[12]->point2x() + 15);
            },
            false },
        { "one turned from a rectangle into an ellipse", [&] { onPage()[13]->setType(AnnotationTypeEllipse); }, false },
        { "one in the middle selected", [&] { viewer->selectAnnotation(middle); }, false },
        { "the selected one dragged",
            [&] {
                dragFromTo(QPointF(middle->point1x() + 1, middle->point1y() + 1),
                    QPointF(middle->point1x() + 31, middle->point1y() + 21));
            },
            false },
        { "one below it recoloured", [&] { onPage()[3]->setColor(AnnotationColorYellow); }, false },
        { "one added on top", [&] { addAnnotation(AnnotationTypeEllipse, QRectF(150, 200, 80, 60), 2); }, false },
        { "another one selected", [&] { viewer->selectAnnotation(onPage()[30]); }, false },
        { "the selection cleared", [&] { viewer->clearAnnotationSelection(); }, false },
        { "one added on top with nothing selected",
            [&] { addAnnotation(AnnotationTypeRectangle, QRectF(220, 260, 60, 40), 4); }, false },
        { "one deleted", [&] { viewer->removeAnnotation(onPage()[20]); }, false },
        { "zoomed in", [&] { view->setScaleFactor(1.7); }, true },
        { "scrolled by whole pixels",
            [&] {
                QScrollBar* bar = view->verticalScrollBar();
                const int before = bar->value();
                bar->setValue(before + 37);
                EXPECT_EQ(bar->value(), before + 37);
            },
            true },
        { "one recoloured at that zoom", [&] { onPage()[5]->setColor(AnnotationColorRed); }, false },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        const QImage showing = shown();
        if (step.newPage)
            page = bare();
        EXPECT_EQ(pixelsApart(showing, drawnDirectly(page)), 0);
    }
}
