/*
 * Declares the Bookmark entity, a page number and a title owned by a User, with accessors that
 * read and write attributes by the values of the Attribute enum.
 */
#pragma once

#include "model/EntityDescriptionWithEmptyStrings.h"
#include "model/EntityValues.h"

class User;

// A named page of a book; names its book by the book's service id.
class Bookmark : public platform::ManagedObject, public EntityDescriptionWithEmptyStrings {
public:
    // Same order as the attributes in Bookmark::entityDescription; parentBookID is a plain
    // integer, not a relationship to Book.
    enum Attribute { PageNumberAttribute, ParentBookIDAttribute, TitleAttribute };
    enum Relationship { OwnerRelationship };
    static const QString entityName;
    static platform::EntityDescription entityDescription();

    qint32 pageNumber() const { return entity_values::int32(*this, PageNumberAttribute); }
    void setPageNumber(qint32 v) { setInt32Value(PageNumberAttribute, v); }
    qint32 parentBookID() const { return entity_values::int32(*this, ParentBookIDAttribute); }
    void setParentBookID(qint32 v) { setInt32Value(ParentBookIDAttribute, v); }
    QString title() const { return entity_values::string(*this, TitleAttribute); }
    void setTitle(const QString& v) { entity_values::setString(*this, TitleAttribute, v); }

    User* owner() const;
    void setOwner(User* user);

    void fillWithEmptyStrings() override;
};
