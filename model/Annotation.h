#pragma once

#include "model/EntityDescriptionWithEmptyStrings.h"
#include "model/EntityValues.h"

#include <QPointF>
#include <QRectF>

class Book;
class QPainter;
class User;

namespace platform
{
struct PdfPageGeometry;
}

enum AnnotationType : qint32 { AnnotationTypeEllipse = 2, AnnotationTypeRectangle = 3, AnnotationTypeStickyNote = 5 };

enum AnnotationColor : qint32 {
    AnnotationColorRed = 1,
    AnnotationColorOrange = 2,
    AnnotationColorYellow = 3,
    AnnotationColorGreen = 4,
    AnnotationColorBlue = 5
};

// The side of the square handle on each corner of a selected annotation, in points.
inline constexpr double selectionDotSize = 10.0;
// The side of a sticky note's square, in points.
inline constexpr double stickyNoteSize = 22.0;

// A shape or sticky note on a page; names its book by the book's service id.
class Annotation : public platform::ManagedObject, public EntityDescriptionWithEmptyStrings {
public:
    enum Attribute { TypeAttribute, ColorAttribute, PageNumberAttribute, ParentBookIDAttribute, Point1xAttribute,
                     Point1yAttribute, Point2xAttribute, Point2yAttribute, FlipXAttribute, FlipYAttribute,
                     TextAttribute, PathPointsAttribute, CreatedUtcAttribute, UpdatedUtcAttribute };
    enum Relationship { OwnerRelationship };
    static const QString entityName;
    static platform::EntityDescription entityDescription();

    qint32 type() const { return entity_values::int32(*this, TypeAttribute); }
    void setType(qint32 v) { setInt32Value(TypeAttribute, v); }
    qint32 color() const { return entity_values::int32(*this, ColorAttribute); }
    void setColor(qint32 v) { setInt32Value(ColorAttribute, v); }
    qint32 pageNumber() const { return entity_values::int32(*this, PageNumberAttribute); }
    void setPageNumber(qint32 v) { setInt32Value(PageNumberAttribute, v); }
    qint32 parentBookID() const { return entity_values::int32(*this, ParentBookIDAttribute); }
    void setParentBookID(qint32 v) { setInt32Value(ParentBookIDAttribute, v); }
    float point1x() const { return entity_values::real(*this, Point1xAttribute); }
    void setPoint1x(float v) { setFloatValue(Point1xAttribute, v); }
    float point1y() const { return entity_values::real(*this, Point1yAttribute); }
    void setPoint1y(float v) { setFloatValue(Point1yAttribute, v); }
    float point2x() const { return entity_values::real(*this, Point2xAttribute); }
    void setPoint2x(float v) { setFloatValue(Point2xAttribute, v); }
    float point2y() const { return entity_values::real(*this, Point2yAttribute); }
    void setPoint2y(float v) { setFloatValue(Point2yAttribute, v); }
    bool flipX() const { return entity_values::flag(*this, FlipXAttribute); }
    void setFlipX(bool v) { setBoolValue(FlipXAttribute, v); }
    bool flipY() const { return entity_values::flag(*this, FlipYAttribute); }
    void setFlipY(bool v) { setBoolValue(FlipYAttribute, v); }
    QString text() const { return entity_values::string(*this, TextAttribute); }
    void setText(const QString& v) { entity_values::setString(*this, TextAttribute, v); }
    QString pathPoints() const { return entity_values::string(*this, PathPointsAttribute); }
    void setPathPoints(const QString& v) { entity_values::setString(*this, PathPointsAttribute, v); }
    qint64 createdUtc() const { return entity_values::int64(*this, CreatedUtcAttribute); }
    void setCreatedUtc(qint64 v) { setInt64Value(CreatedUtcAttribute, v); }
    qint64 updatedUtc() const { return entity_values::int64(*this, UpdatedUtcAttribute); }
    void setUpdatedUtc(qint64 v) { setInt64Value(UpdatedUtcAttribute, v); }

    User* owner() const;
    void setOwner(User* user);

    void fillWithEmptyStrings() override;

    // AnnotationLogic
    // A new row of the signed-in user for the book's page; nothing is saved. Without a signed-in user
    // InvalidStateException is raised and nothing is inserted.
    static Annotation* insertAnnotationOfType(qint32 type, const Book* parentBook, qint32 pageNumber, qint32 color);
    // Takes the row out of the object context; nothing is saved. Needs a signed-in user, as insertion does.
    static void deleteAnnotation(Annotation* annotation);
    void updateTimestamp();
    bool annotCanBeResized() const;
    // The differences of the stored single-precision points.
    double annotWidth() const;
    double annotHeight() const;
    // Page space; x() and y() are the lower-left corner.
    QRectF annotRectInMediaBox() const;

    // The handle squares on the corners of the rectangle spanned by p1 (lower left) and p2 (upper right).
    static QRectF annotSelectionDotBottomLeftForPoint1(QPointF p1, QPointF p2);
    static QRectF annotSelectionDotTopLeftForPoint1(QPointF p1, QPointF p2);
    static QRectF annotSelectionDotBottomRightForPoint1(QPointF p1, QPointF p2);
    static QRectF annotSelectionDotTopRightForPoint1(QPointF p1, QPointF p2);
    // The handles' hit areas, page space.
    QRectF annotSelectionDotBottomLeftInMediaBox() const;
    QRectF annotSelectionDotTopLeftInMediaBox() const;
    QRectF annotSelectionDotBottomRightInMediaBox() const;
    QRectF annotSelectionDotTopRightInMediaBox() const;

    // Draws one annotation given by its page-space points into a painter set up in the page's crop-box
    // space (y upward); without a page the points are drawn unshifted. A shape still being created may have
    // its points in any order.
    static void drawInContext(QPainter& context, const platform::PdfPageGeometry* page, QPointF point1, QPointF point2,
        qint32 annotationType, qint32 annotationColor, bool isSelected);
    void drawInContext(QPainter& context, const platform::PdfPageGeometry* page, bool isSelected) const;

private:
    QPointF point1() const { return QPointF(point1x(), point1y()); }
    QPointF point2() const { return QPointF(point2x(), point2y()); }
};
