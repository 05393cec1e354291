/*
 * Describes the User entity to the store and implements its relationship lists and the per-book
 * filters. Each of products, annotations and bookmarks has the member's owner as its inverse.
 * Adding or removing a bookmark therefore changes that bookmark's owner link.
 */
#include "model/User.h"

#include "model/Annotation.h"
#include "model/Book.h"
#include "model/Bookmark.h"
#include "model/Product.h"

#include <QStringList>

using platform::AttributeType;

const QString User::entityName = QStringLiteral("User");

platform::EntityDescription User::entityDescription()
{
    return {entityName,
            {{"dbid", AttributeType::Int32},
             {"apiAccessKey", AttributeType::String, true},
             {"fullName", AttributeType::String},
             {"email", AttributeType::String},
             {"isLoggedIn", AttributeType::Bool},
             {"lastSuccessfulSync", AttributeType::Int32},
             {"legacyApiAccessKey", AttributeType::String}},
            {{"products", Product::entityName, "owner", true},
             {"annotations", Annotation::entityName, "owner", true},
             {"bookmarks", Bookmark::entityName, "owner", true}},
            [] { return std::make_unique<User>(); }};
}

// Casts each member to T without a check. This holds only because a member's entity is checked
// against the relationship's destination when it is linked.
template <typename T>
static std::vector<T*> members(const platform::ManagedObject& object, int relationship)
{
    std::vector<T*> result;
    for (auto* member : object.toMany(relationship))
        result.push_back(static_cast<T*>(member));
    return result;
}

std::vector<Product*> User::products() const
{
    return members<Product>(*this, ProductsRelationship);
}

std::vector<Annotation*> User::annotations() const
{
    return members<Annotation>(*this, AnnotationsRelationship);
}

std::vector<Bookmark*> User::bookmarks() const
{
    return members<Bookmark>(*this, BookmarksRelationship);
}

// Sets the bookmark's to-one owner link, which also adds the bookmark to this user's set and marks
// the change.
void User::addBookmarksObject(Bookmark* bookmark)
{
    addToMany(BookmarksRelationship, bookmark);
}

// Does nothing when the bookmark is not in this user's set.
void User::removeBookmarksObject(Bookmark* bookmark)
{
    removeFromMany(BookmarksRelationship, bookmark);
}

// Example: products with dbid 12 and 40 give "12,40". The order of the ids follows the iteration
// order of the relationship set.
QString User::commaSeparatedProductIDs() const
{
    QStringList ids;
    for (auto* product : products())
        ids.append(QString::number(product->dbid()));
    // Joining no ids gives a null text, which would leave the request's parameter out: send it empty.
    return ids.isEmpty() ? QStringLiteral("") : ids.join(QLatin1Char(','));
}

void User::fillWithEmptyStrings()
{
    setApiAccessKey(QStringLiteral(""));
    setFullName(QStringLiteral(""));
    setEmail(QStringLiteral(""));
}

// Matches each bookmark's stored parent book id against the book's dbid rather than following a
// relationship. The book must not be null.
std::vector<Bookmark*> User::bookmarksForBook(const Book* book) const
{
    std::vector<Bookmark*> result;
    for (auto* bookmark : bookmarks())
        if (bookmark->parentBookID() == book->dbid())
            result.push_back(bookmark);
    return result;
}

std::vector<Annotation*> User::annotationsForBook(const Book* book) const
{
    std::vector<Annotation*> result;
    for (auto* annotation : annotations())
        if (annotation->parentBookID() == book->dbid())
            result.push_back(annotation);
    return result;
}
