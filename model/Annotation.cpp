#include "model/Annotation.h"

#include "model/User.h"

using platform::AttributeType;

const QString Annotation::entityName = QStringLiteral("Annotation");

platform::EntityDescription Annotation::entityDescription()
{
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
    return static_cast<User*>(toOne(OwnerRelationship));
}

void Annotation::setOwner(User* user)
{
    setToOne(OwnerRelationship, user);
}

void Annotation::fillWithEmptyStrings()
{
    setText(QStringLiteral(""));
    setPathPoints(QStringLiteral(""));
}
