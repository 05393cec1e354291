/*
 * Declares the User row: typed accessors over its attribute slots, its to-many relationships and
 * the logic on them. Accessors reach values through the Attribute enum, whose order must match the
 * entity description. Strings can be filled empty through the shared interface. The legacy key
 * attribute exposes the column that the schema step renamed.
 */
#pragma once

#include "model/EntityDescriptionWithEmptyStrings.h"
#include "model/EntityValues.h"

#include <vector>

class Annotation;
class Book;
class Bookmark;
class Product;

// An account that signed in on this computer. Its access key is held in memory only; across
// restarts it lives in the credential store.
class User : public platform::ManagedObject, public EntityDescriptionWithEmptyStrings {
public:
    // Positions in User::entityDescription(). LegacyApiAccessKey is last, so inserting a column
    // before it shifts its index along with the others.
    enum Attribute { DbidAttribute, ApiAccessKeyAttribute, FullNameAttribute, EmailAttribute, IsLoggedInAttribute,
                     LastSuccessfulSyncAttribute, LegacyApiAccessKeyAttribute };
    // All three are to-many, so asking for any of them as to-one throws.
    enum Relationship { ProductsRelationship, AnnotationsRelationship, BookmarksRelationship };
    static const QString entityName;
    static platform::EntityDescription entityDescription();

    qint32 dbid() const { return entity_values::int32(*this, DbidAttribute); }
    void setDbid(qint32 v) { setInt32Value(DbidAttribute, v); }
    // Reads as a null QString until it is set. fillWithEmptyStrings turns it into empty text
    // instead.
    QString apiAccessKey() const { return entity_values::string(*this, ApiAccessKeyAttribute); }
    void setApiAccessKey(const QString& v) { entity_values::setString(*this, ApiAccessKeyAttribute, v); }
    QString fullName() const { return entity_values::string(*this, FullNameAttribute); }
    void setFullName(const QString& v) { entity_values::setString(*this, FullNameAttribute, v); }
    QString email() const { return entity_values::string(*this, EmailAttribute); }
    void setEmail(const QString& v) { entity_values::setString(*this, EmailAttribute, v); }
    // A new row reads false, the default for Bool attributes.
    bool isLoggedIn() const { return entity_values::flag(*this, IsLoggedInAttribute); }
    void setIsLoggedIn(bool v) { setBoolValue(IsLoggedInAttribute, v); }
    qint32 lastSuccessfulSync() const { return entity_values::int32(*this, LastSuccessfulSyncAttribute); }
    void setLastSuccessfulSync(qint32 v) { setInt32Value(LastSuccessfulSyncAttribute, v); }
    // A key that an older store file kept in the clear; moved to the credential store at the restore.
    QString legacyApiAccessKey() const { return entity_values::string(*this, LegacyApiAccessKeyAttribute); }
    void setLegacyApiAccessKey(const QString& v) { entity_values::setString(*this, LegacyApiAccessKeyAttribute, v); }

    std::vector<Product*> products() const;
    std::vector<Annotation*> annotations() const;
    std::vector<Bookmark*> bookmarks() const;
    // Both change the bookmark's owner link rather than a list held in this row.
    void addBookmarksObject(Bookmark* bookmark);
    void removeBookmarksObject(Bookmark* bookmark);

    // UserLogic
    QString commaSeparatedProductIDs() const;
    void fillWithEmptyStrings() override;
    std::vector<Bookmark*> bookmarksForBook(const Book* book) const;
    std::vector<Annotation*> annotationsForBook(const Book* book) const;
};
