#pragma once

#include "model/EntityDescriptionWithEmptyStrings.h"
#include "model/EntityValues.h"

class User;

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
    void setType(qint32 v) { setValue(TypeAttribute, v); }
    qint32 color() const { return entity_values::int32(*this, ColorAttribute); }
    void setColor(qint32 v) { setValue(ColorAttribute, v); }
    qint32 pageNumber() const { return entity_values::int32(*this, PageNumberAttribute); }
    void setPageNumber(qint32 v) { setValue(PageNumberAttribute, v); }
    qint32 parentBookID() const { return entity_values::int32(*this, ParentBookIDAttribute); }
    void setParentBookID(qint32 v) { setValue(ParentBookIDAttribute, v); }
    float point1x() const { return entity_values::real(*this, Point1xAttribute); }
    void setPoint1x(float v) { setValue(Point1xAttribute, v); }
    float point1y() const { return entity_values::real(*this, Point1yAttribute); }
    void setPoint1y(float v) { setValue(Point1yAttribute, v); }
    float point2x() const { return entity_values::real(*this, Point2xAttribute); }
    void setPoint2x(float v) { setValue(Point2xAttribute, v); }
    float point2y() const { return entity_values::real(*this, Point2yAttribute); }
    void setPoint2y(float v) { setValue(Point2yAttribute, v); }
    bool flipX() const { return entity_values::flag(*this, FlipXAttribute); }
    void setFlipX(bool v) { setValue(FlipXAttribute, v); }
    bool flipY() const { return entity_values::flag(*this, FlipYAttribute); }
    void setFlipY(bool v) { setValue(FlipYAttribute, v); }
    QString text() const { return entity_values::string(*this, TextAttribute); }
    void setText(const QString& v) { entity_values::setString(*this, TextAttribute, v); }
    QString pathPoints() const { return entity_values::string(*this, PathPointsAttribute); }
    void setPathPoints(const QString& v) { entity_values::setString(*this, PathPointsAttribute, v); }
    qint64 createdUtc() const { return entity_values::int64(*this, CreatedUtcAttribute); }
    void setCreatedUtc(qint64 v) { setValue(CreatedUtcAttribute, v); }
    qint64 updatedUtc() const { return entity_values::int64(*this, UpdatedUtcAttribute); }
    void setUpdatedUtc(qint64 v) { setValue(UpdatedUtcAttribute, v); }

    User* owner() const;
    void setOwner(User* user);

    void fillWithEmptyStrings() override;
};
