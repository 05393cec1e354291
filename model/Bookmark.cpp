/*
 * Gives the Bookmark entity's three attributes and its owner link to a User, and empties its
 * title, its only String attribute.
 */
#include "model/Bookmark.h"

#include "model/User.h"

using platform::AttributeType;

const QString Bookmark::entityName = QStringLiteral("Bookmark");

platform::EntityDescription Bookmark::entityDescription()
{
    return {entityName,
            {{"pageNumber", AttributeType::Int32},
             {"parentBookID", AttributeType::Int32},
             {"title", AttributeType::String}},
            {{"owner", User::entityName, "bookmarks", false}},
            [] { return std::make_unique<Bookmark>(); }};
}

User* Bookmark::owner() const
{
    // The relationship targets User::entityName, which is why the result is cast to User.
    return static_cast<User*>(toOne(OwnerRelationship));
}

void Bookmark::setOwner(User* user)
{
    setToOne(OwnerRelationship, user);
}

void Bookmark::fillWithEmptyStrings()
{
    setTitle(QStringLiteral(""));
}
