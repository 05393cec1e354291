/*
 * Declares the Product row: typed accessors over its attribute slots, its links to books and to an
 * owning user, and the logic built on them. Getters and setters reach values by the Attribute
 * enum, so that enum's order must follow entityDescription(). A new product can start with empty
 * rather than absent strings through the shared interface.
 */
#pragma once

#include "model/EntityDescriptionWithEmptyStrings.h"
#include "model/EntityValues.h"

#include <QUrl>

#include <vector>

class Book;
class User;

// One title that the user holds.
class Product : public platform::ManagedObject, public EntityDescriptionWithEmptyStrings {
public:
    // Each value is the attribute's position in entityDescription(). Reordering one list without
    // the other makes every accessor read the wrong slot.
    enum Attribute { DbidAttribute, TypeAttribute, LastUsedAttribute, TitleAttribute, AuthorAttribute,
                     PublisherAttribute, CategoryAttribute };
    // These are positions in the description's relationship list, and each use is checked at run
    // time as to-many or to-one.
    enum Relationship { BooksRelationship, OwnerRelationship };
    static const QString entityName;
    static platform::EntityDescription entityDescription();

    qint32 dbid() const { return entity_values::int32(*this, DbidAttribute); }
    void setDbid(qint32 v) { setInt32Value(DbidAttribute, v); }
    qint32 type() const { return entity_values::int32(*this, TypeAttribute); }
    void setType(qint32 v) { setInt32Value(TypeAttribute, v); }
    qint32 lastUsed() const { return entity_values::int32(*this, LastUsedAttribute); }
    void setLastUsed(qint32 v) { setInt32Value(LastUsedAttribute, v); }
    QString title() const { return entity_values::string(*this, TitleAttribute); }
    void setTitle(const QString& v) { entity_values::setString(*this, TitleAttribute, v); }
    QString author() const { return entity_values::string(*this, AuthorAttribute); }
    void setAuthor(const QString& v) { entity_values::setString(*this, AuthorAttribute, v); }
    QString publisher() const { return entity_values::string(*this, PublisherAttribute); }
    void setPublisher(const QString& v) { entity_values::setString(*this, PublisherAttribute, v); }
    QString category() const { return entity_values::string(*this, CategoryAttribute); }
    void setCategory(const QString& v) { entity_values::setString(*this, CategoryAttribute, v); }

    std::vector<Book*> books() const;
    User* owner() const;
    void setOwner(User* user);

    // ProductLogic
    Book* mostRecentlyUsedBook() const;
    // The file addresses of the current edition, from the file store of the running application.
    QUrl bookFileURL() const;
    QUrl soundpackageURLWithVersion(qint32 version) const;
    // Read from the file store, not from the row, so it throws when there is no file store yet.
    qint32 soundpackageVersionDownloaded() const;
    void fillWithEmptyStrings() override;
};
