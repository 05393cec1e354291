#include "model/Annotation.h"
#include "platform/pdf/PdfPageGeometry.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

// Drawn at four pixels per point into an image of the crop box, y upward as on a page.
constexpr double scale = 4.0;
constexpr int side = 100;
const QColor background(128, 128, 128);
const QColor red(255, 0, 0);
const QColor green = QColor::fromRgbF(0.34, 0.67, 0.05);
const QColor yellow(255, 255, 0);

QColor over(const QColor& below, const QColor& colour, double alpha)
{
    const auto mix = [alpha](double a, double b) { return int(std::lround(a * (1 - alpha) + b * alpha)); };
    return QColor(mix(below.red(), colour.red()), mix(below.green(), colour.green()),
        mix(below.blue(), colour.blue()));
}

// The translucent blue over a selected annotation's rectangle, and of its handles.
QColor selectionFill(const QColor& below) { return over(below, QColor(0, 0, 255), 0.25); }
QColor handle(const QColor& below) { return over(below, QColor(0, 0, 255), 0.7); }

struct Drawing {
    QImage image { int(side * scale), int(side * scale), QImage::Format_ARGB32 };
    platform::PdfPageGeometry page { QRectF(0, 0, 200, 200), QRectF(36, 36, side, side), 0 };

    Drawing(QPointF point1, QPointF point2, qint32 type, qint32 color, bool selected, bool withPage = true)
    {
        image.fill(background);
        QPainter painter(&image);
        painter.setTransform(QTransform(scale, 0, 0, -scale, 0, side * scale));
        Annotation::drawInContext(painter, withPage ? &page : nullptr, point1, point2, type, color, selected);
    }

    // The colour at a point of crop-box space.
    QColor at(double x, double y) const
    {
        return image.pixelColor(int(std::floor(x * scale)), int(std::floor((side - y) * scale)));
    }
};

void expectNear(const QColor& actual, const QColor& expected, const char* where)
{
    const int tolerance = 4;
    EXPECT_TRUE(std::abs(actual.red() - expected.red()) <= tolerance
        && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance)
        << where << ": got " << actual.name().toStdString() << ", wanted " << expected.name().toStdString();
}

// Page space (56, 56) to (106, 96) lies at (20, 20) to (70, 60) of the crop box starting at (36, 36).
const QPointF lowerLeft(56, 56);
const QPointF upperRight(106, 96);

} // namespace

TEST(AnnotationDrawing, ShapesStrokeTheirRectangleInCropBoxSpaceAndSelectionAddsFillAndHandles)
{
    const struct {
        const char* name;
        QPointF point1, point2;
        qint32 type, color;
        bool selected;
        bool withPage;
        QColor leftEdge, corner, inside, outsideCorner;
    } cases[] = {
        // The stroke of width 2 lies on the left edge x = 20; the rectangle's corner is stroked too.
        { "rectangle", lowerLeft, upperRight, AnnotationTypeRectangle, AnnotationColorRed, false, true, red, red,
            background, background },
        { "rectangle dragged backwards", upperRight, lowerLeft, AnnotationTypeRectangle, AnnotationColorRed, false,
            true, red, red, background, background },
        { "selected rectangle", lowerLeft, upperRight, AnnotationTypeRectangle, AnnotationColorRed, true, true,
            selectionFill(red), handle(selectionFill(red)), selectionFill(background), handle(background) },
        // An ellipse passes through the middle of the left edge and misses the corner.
        { "ellipse", lowerLeft, upperRight, AnnotationTypeEllipse, AnnotationColorGreen, false, true, green,
            background, background, background },
        { "transparent rectangle", lowerLeft, upperRight, AnnotationTypeRectangle, 0, false, true, background,
            background, background, background },
        { "selected rectangle of colour 6", lowerLeft, upperRight, AnnotationTypeRectangle, 6, true, true,
            selectionFill(background), handle(selectionFill(background)), selectionFill(background),
            handle(background) },
        // Unknown types draw nothing but the selection's fill, without handles.
        { "selected type 7", lowerLeft, upperRight, 7, AnnotationColorRed, true, true, selectionFill(background),
            selectionFill(background), selectionFill(background), background },
        // Without a page the points are taken as they are.
        { "no page", lowerLeft - QPointF(36, 36), upperRight - QPointF(36, 36), AnnotationTypeRectangle,
            AnnotationColorRed, false, false, red, red, background, background },
    };
    for (const auto& c : cases) {
        const Drawing drawing(c.point1, c.point2, c.type, c.color, c.selected, c.withPage);
        SCOPED_TRACE(c.name);
        expectNear(drawing.at(20.1, 40), c.leftEdge, "left edge");
        expectNear(drawing.at(20.1, 20.1), c.corner, "lower-left corner");
        expectNear(drawing.at(45, 40), c.inside, "inside");
        // 3 points down and left of the corner: inside the handle's circle, outside the stroke.
        expectNear(drawing.at(17, 17), c.outsideCorner, "beside the corner");
        expectNear(drawing.at(10, 80), background, "elsewhere");
    }
}

TEST(AnnotationDrawing, NotesFillTheirSquareAndShowTheirIconUpright)
{
    // The icon is a sheet whose lower right corner is folded: ink on its right edge near the top, none in
    // the cut corner. Its 18-point square starts 2 points inside the note's square at (20, 20).
    const QPointF rightEdgeNearTop(22 + 15, 22 + 18 - 2.5);
    const QPointF cutCorner(22 + 15.3, 22 + 18 - 16.3);
    const QColor black(20, 20, 20);
    const QColor white(255, 255, 255);
    const struct {
        const char* name;
        qint32 color;
        bool selected;
        QColor square, ink;
    } cases[] = {
        { "yellow", AnnotationColorYellow, false, yellow, black },
        { "red", AnnotationColorRed, false, red, white },
        { "colour 0", 0, false, background, white },
        { "selected yellow", AnnotationColorYellow, true, selectionFill(yellow), selectionFill(black) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Drawing drawing(lowerLeft, lowerLeft + QPointF(22, 22), AnnotationTypeStickyNote, c.color, c.selected);
        expectNear(drawing.at(20.5, 20.5), c.square, "square");
        expectNear(drawing.at(41.5, 41.5), c.square, "square's far corner");
        expectNear(drawing.at(rightEdgeNearTop.x(), rightEdgeNearTop.y()), c.ink, "icon's right edge");
        expectNear(drawing.at(cutCorner.x(), cutCorner.y()), c.square, "icon's cut corner");
        // No handles on a note, selected or not.
        expectNear(drawing.at(17, 17), background, "beside the corner");
        expectNear(drawing.at(43, 43), background, "beyond the square");
    }
}
