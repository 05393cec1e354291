/*
 * Defines how an annotation row is stored and draws annotations onto a PDF page with QPainter.
 * Inserting and deleting both go through the shared application delegate's object context, and
 * both first need a signed-in user from its state manager. Drawing moves the two page-space points
 * into crop-box space and draws a sticky note, rectangle or ellipse. When the annotation is
 * selected, it then adds a translucent fill and corner handles, placed by the same static dot
 * helpers that give a stored annotation its hit areas. The note icon path keeps a small cache of
 * icons by size, so icons are copied at device pixel size instead of being scaled while painting.
 */
#include "model/Annotation.h"

#include "app/AppDelegate.h"
#include "app/Common.h"
#include "app/Exceptions.h"
#include "app/StateManager.h"
#include "model/Book.h"
#include "model/User.h"
#include "platform/pdf/PdfPageGeometry.h"
#include "platform/store/ObjectContext.h"

#include <QDateTime>
#include <QPainter>

#include <cmath>
#include <map>

using platform::AttributeType;

const QString Annotation::entityName = QStringLiteral("Annotation");

platform::EntityDescription Annotation::entityDescription()
{
    // The fourteen attributes appear in the same order as the Attribute enum in the header, whose
    // values the accessors pass, and the single relationship matches OwnerRelationship; a new
    // attribute goes at the same position in both. The last element builds an empty Annotation for
    // the store.
    return {entityName,
            {{"type", AttributeType::Int32},
             {"color", AttributeType::Int32},
             {"pageNumber", AttributeType::Int32},
             {"parentBookID", AttributeType::Int32},
             {"point1x", AttributeType::Float},
             {"point1y", AttributeType::Float},
             {"point2x", AttributeType::Float},
             {"point2y", AttributeType::Float},
             {"flipX", AttributeType::Bool},
             {"flipY", AttributeType::Bool},
             {"text", AttributeType::String},
             {"pathPoints", AttributeType::String},
             {"createdUtc", AttributeType::Int64},
             {"updatedUtc", AttributeType::Int64}},
            {{"owner", User::entityName, "annotations", false}},
            [] { return std::make_unique<Annotation>(); }};
}

User* Annotation::owner() const
{
    // The owner relationship targets User::entityName, which is why the returned object is cast to
    // User.
    return static_cast<User*>(toOne(OwnerRelationship));
}

void Annotation::setOwner(User* user)
{
    setToOne(OwnerRelationship, user);
}

void Annotation::fillWithEmptyStrings()
{
    // text and pathPoints are the only two String attributes in the description, and both are set
    // to empty strings here.
    setText(QStringLiteral(""));
    setPathPoints(QStringLiteral(""));
}

// The note icons live in the application's resources, which a static library registers only when asked.
static void initResources()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, which is why this wrapper sits at file
    // scope ahead of the anonymous namespace that calls it.
    Q_INIT_RESOURCE(resources);
}

namespace
{

qint64 now()
{
    // Whole seconds since the Unix epoch in UTC, the unit stored in createdUtc and updatedUtc.
    return QDateTime::currentSecsSinceEpoch();
}

User* signedInUser()
{
    AppDelegate* delegate = AppDelegate::shared();
    // Null when there is no delegate, no state manager or no logged-in user; the insert and delete
    // paths treat null as not signed in.
    return delegate && delegate->stateManager() ? delegate->stateManager()->loggedInUser() : nullptr;
}

QRectF dotAround(double x, double y)
{
    // A square of side selectionDotSize centred on the point: (100, 50) gives the rect at (95,
    // 45), sized 10 by 10.
    return QRectF(x - selectionDotSize / 2, y - selectionDotSize / 2, selectionDotSize, selectionDotSize);
}

// The note icon at exactly the pixel size it is drawn at: scaling a large image down while painting would
// blur it or leave it jagged. Zoom levels are few, so the cache stays small.
QImage noteIcon(bool black, int pixels)
{
    // Loaded once, on first use, right after registering the resources; the first image of the
    // pair is the white icon and the second the black one.
    static const std::pair<QImage, QImage> whiteAndBlack = [] {
        initResources();
        return std::pair(QImage(QStringLiteral(":/images/sticky_shape_white_54.png")),
            QImage(QStringLiteral(":/images/sticky_shape_black_54.png")));
    }();
    static std::map<std::pair<bool, int>, QImage> scaled;
    const QImage& source = black ? whiteAndBlack.second : whiteAndBlack.first;
    // Nothing is scaled for sizes of zero or less, or at or above the source's width, so the icon
    // is never enlarged; a null source is also returned as it is.
    if (source.isNull() || pixels <= 0 || pixels >= source.width())
        return source;
    auto found = scaled.find({ black, pixels });
    if (found == scaled.end()) {
        // Once more than 64 sizes are held, the whole cache is dropped before the new entry goes
        // in, which keeps its growth bounded.
        if (scaled.size() > 64)
            scaled.clear();
        // A request for 40 pixels stores a smoothly filtered 40 by 40 image, and later calls with
        // the same variant and size get it back.
        found = scaled
                    .emplace(std::pair(black, pixels),
                        source.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))
                    .first;
    }
    return found->second;
}

// Draws the icon upright whichever way the painter's y axis points. On a page that is not turned, the icon is
// placed on whole device pixels at its exact size: a plain copy, sharp and quick.
void drawNoteIcon(QPainter& painter, bool black, const QRectF& target)
{
    const QTransform transform = painter.worldTransform();
    // Physical pixels per logical pixel, or 1.0 when the painter has no device.
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The transform and render hints are changed below; restore at the end hands the caller's
    // state back.
    painter.save();
    if (transform.type() <= QTransform::TxScale) {
        // Only translation and scaling, including the negative y scale of a y-up painter; mapRect
        // returns a normalized rect, so after the reset below the icon is drawn upright.
        const QRectF shown = transform.mapRect(target);
        // An 18-point target at world scale 2 on a ratio-2 screen is 36 logical and 72 physical
        // pixels.
        const int pixels = int(std::lround(shown.width() * ratio));
        QImage icon = noteIcon(black, pixels);
        // Tagging the image with the ratio makes its 72 physical pixels cover 36 logical pixels.
        icon.setDevicePixelRatio(ratio);
        painter.resetTransform();
        // Snaps the corner to a physical pixel: x of 10.3 at ratio 2 becomes round(20.6) / 2 =
        // 10.5.
        const QPointF corner(std::round(shown.x() * ratio) / ratio, std::round(shown.y() * ratio) / ratio);
        // Filtering is only needed when noteIcon returned the unscaled source, whose width differs
        // from pixels; otherwise the draw is a one-to-one copy.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, icon.width() != pixels);
        painter.drawImage(QRectF(corner, QSizeF(pixels / ratio, pixels / ratio)), icon);
    } else {
        // With rotation or shear, sqrt(|determinant|) is the geometric mean of the transform's two
        // scale factors, turned here into physical pixels per point.
        const double pixelsPerPoint = std::sqrt(std::abs(transform.determinant())) * ratio;
        const QImage icon = noteIcon(black, int(std::lround(target.width() * pixelsPerPoint)));
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // A negative determinant means the transform mirrors, so the image is drawn from the
        // target's far y edge with y flipped, keeping the icon's rows the right way round.
        if (transform.determinant() < 0) {
            painter.translate(target.x(), target.y() + target.height());
            painter.scale(1, -1);
        } else {
            painter.translate(target.topLeft());
        }
        painter.drawImage(QRectF(QPointF(0, 0), target.size()), icon);
    }
    painter.restore();
}

} // namespace

Annotation* Annotation::insertAnnotationOfType(qint32 type, const Book* parentBook, qint32 pageNumber, qint32 color)
{
    // The user is checked before anything is inserted, so a failed call inserts nothing.
    User* user = signedInUser();
    if (!user)
        throw InvalidStateException("Cannot insert annotation when no user is logged in");
    auto* annotation = insertNewObjectWithEmptyStrings<Annotation>(AppDelegate::shared()->managedObjectContext());
    annotation->setOwner(user);
    // parentBook must be non-null; the row keeps only the book's dbid, not a relationship to the
    // book.
    annotation->setParentBookID(parentBook->dbid());
    // Only createdUtc is stamped here; updatedUtc is set by updateTimestamp.
    annotation->setCreatedUtc(now());
    annotation->setPageNumber(pageNumber);
    annotation->setType(type);
    annotation->setColor(color);
    return annotation;
}

void Annotation::deleteAnnotation(Annotation* annotation)
{
    if (!signedInUser())
        throw InvalidStateException("Cannot delete annotation when no user is logged in");
    // Has the same signed-in check as insertion, made before the object context is touched.
    AppDelegate::shared()->managedObjectContext()->deleteObject(annotation);
}

void Annotation::updateTimestamp()
{
    setUpdatedUtc(now());
}

bool Annotation::annotCanBeResized() const
{
    // Decided by the type alone.
    return AnnotationTypeCanBeResized(type());
}

double Annotation::annotWidth() const
{
    // The subtraction happens in float before widening, and the result is negative when point2x is
    // below point1x; 10 and 30 give 20.
    return double(point2x() - point1x());
}

double Annotation::annotHeight() const
{
    return double(point2y() - point1y());
}

QRectF Annotation::annotRectInMediaBox() const
{
    // Not normalized: reversed points give a rect with a negative size.
    return QRectF(point1x(), point1y(), annotWidth(), annotHeight());
}

QRectF Annotation::annotSelectionDotBottomLeftForPoint1(QPointF p1, QPointF)
{
    // With y upward, p1 is the lower-left corner and p2 the upper-right; each helper takes one
    // corner's x and y from those two points and centres a dot on it.
    return dotAround(p1.x(), p1.y());
}

QRectF Annotation::annotSelectionDotTopLeftForPoint1(QPointF p1, QPointF p2)
{
    return dotAround(p1.x(), p2.y());
}

QRectF Annotation::annotSelectionDotBottomRightForPoint1(QPointF p1, QPointF p2)
{
    return dotAround(p2.x(), p1.y());
}

QRectF Annotation::annotSelectionDotTopRightForPoint1(QPointF, QPointF p2)
{
    return dotAround(p2.x(), p2.y());
}

QRectF Annotation::annotSelectionDotBottomLeftInMediaBox() const
{
    // These pass the stored page-space points, whereas drawInContext passes crop-box points to the
    // same helpers.
    return annotSelectionDotBottomLeftForPoint1(point1(), point2());
}

QRectF Annotation::annotSelectionDotTopLeftInMediaBox() const
{
    return annotSelectionDotTopLeftForPoint1(point1(), point2());
}

QRectF Annotation::annotSelectionDotBottomRightInMediaBox() const
{
    return annotSelectionDotBottomRightForPoint1(point1(), point2());
}

QRectF Annotation::annotSelectionDotTopRightInMediaBox() const
{
    return annotSelectionDotTopRightForPoint1(point1(), point2());
}

void Annotation::drawInContext(QPainter& context, const platform::PdfPageGeometry* page, QPointF point1, QPointF point2,
    qint32 annotationType, qint32 annotationColor, bool isSelected)
{
    // Without a page, cropBox is an empty QRectF.
    const QRectF cropBox = page ? page->cropBox : QRectF();
    const QPointF q1 = NSPointFromMediaBoxToCropBox(point1, cropBox);
    const QPointF q2 = NSPointFromMediaBoxToCropBox(point2, cropBox);
    // A shape still being created spans its two points whichever way it was dragged.
    const QRectF spanned = QRectF(q1, q2).normalized();
    const QColor colour = NSColorFromAnnotationColor(annotationColor);

    // Saving here keeps the pen, brush and hints set below from reaching the caller.
    context.save();
    context.setRenderHint(QPainter::Antialiasing, true);
    context.setBrush(Qt::NoBrush);
    // A 2-point pen with square caps and mitre joins gives rectangles sharp corners.
    context.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    switch (annotationType) {
    case AnnotationTypeStickyNote:
        // A sticky note is a fixed 22 by 22 square anchored at q1, whatever q2 holds; the icon is
        // inset 2 points on each side, so it is 18 by 18.
        context.fillRect(QRectF(q1, QSizeF(stickyNoteSize, stickyNoteSize)), colour);
        // The black flag is set only for yellow notes.
        drawNoteIcon(context, annotationColor == AnnotationColorYellow,
            QRectF(q1 + QPointF(2, 2), QSizeF(stickyNoteSize - 4, stickyNoteSize - 4)));
        break;
    case AnnotationTypeRectangle:
        context.drawRect(spanned);
        break;
    case AnnotationTypeEllipse:
        context.drawEllipse(spanned);
        break;
    // Other types draw no shape, but the selection drawing below still applies to them.
    default:
        break;
    }
    if (isSelected) {
        // The highlight covers the rectangle of the two points, which for a sticky note need not
        // match the note square.
        context.fillRect(spanned, QColor::fromRgbF(0.0, 0.0, 1.0, 0.25));
        if (AnnotationTypeCanBeResized(annotationType)) {
            // With the pen off, the handles are plain filled circles.
            context.setPen(Qt::NoPen);
            context.setBrush(QColor::fromRgbF(0.0, 0.0, 1.0, 0.7));
            context.drawEllipse(annotSelectionDotBottomLeftForPoint1(q1, q2));
            context.drawEllipse(annotSelectionDotTopLeftForPoint1(q1, q2));
            context.drawEllipse(annotSelectionDotBottomRightForPoint1(q1, q2));
            context.drawEllipse(annotSelectionDotTopRightForPoint1(q1, q2));
        }
    }
    context.restore();
}

void Annotation::drawInContext(QPainter& context, const platform::PdfPageGeometry* page, bool isSelected) const
{
    // The stored single-precision points are widened to QPointF.
    drawInContext(context, page, point1(), point2(), type(), color(), isSelected);
}
