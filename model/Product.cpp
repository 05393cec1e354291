/*
 * Describes the Product entity's columns and relationships to the store, and implements the
 * relationship accessors and the logic built on them. The book list comes from the to-many
 * relationship and the owner from the to-one. The file addresses are passed on to the
 * application's file manager, which must exist before any of them is requested.
 */
#include "model/Product.h"

#include "app/AppDelegate.h"
#include "app/Exceptions.h"
#include "app/FileManager.h"
#include "model/Book.h"
#include "model/User.h"

#include <algorithm>

using platform::AttributeType;

const QString Product::entityName = QStringLiteral("Product");

platform::EntityDescription Product::entityDescription()
{
    // The attribute order here must match Product::Attribute, because values are stored and read
    // by position. Deleting a product carries the Cascade rule over to its books.
    return {entityName,
            {{"dbid", AttributeType::Int32},
             {"type", AttributeType::Int32},
             {"lastUsed", AttributeType::Int32},
             {"title", AttributeType::String},
             {"author", AttributeType::String},
             {"publisher", AttributeType::String},
             {"category", AttributeType::String}},
            {{"books", Book::entityName, "parentProduct", true, platform::DeleteRule::Cascade},
             {"owner", User::entityName, "products", false}},
            [] { return std::make_unique<Product>(); }};
}

std::vector<Book*> Product::books() const
{
    std::vector<Book*> result;
    for (auto* object : toMany(BooksRelationship))
        result.push_back(static_cast<Book*>(object));
    return result;
}

User* Product::owner() const
{
    return static_cast<User*>(toOne(OwnerRelationship));
}

void Product::setOwner(User* user)
{
    setToOne(OwnerRelationship, user);
}

Book* Product::mostRecentlyUsedBook() const
{
    // The greatest lastUsed wins; on a tie the language first in plain character order.
    Book* current = nullptr;
    // Example: books with lastUsed 5 ("nb"), 7 ("en") and 7 ("de") give the "de" book, because 7
    // beats 5 and "de" sorts before "en". A product with no books gives null.
    for (auto* book : books()) {
        if (!current || book->lastUsed() > current->lastUsed() ||
            (book->lastUsed() == current->lastUsed() &&
             QString::compare(book->language(), current->language(), Qt::CaseSensitive) < 0))
            current = book;
    }
    return current;
}

namespace {
FileManager& fileStore()
{
    AppDelegate* appDelegate = AppDelegate::shared();
    // Throws rather than return a dangling reference when there is no delegate or it has no file
    // manager yet.
    if (!appDelegate || !appDelegate->fileManager())
        throw InvalidStateException("Cannot ask for files before the file store exists");
    return *appDelegate->fileManager();
}
} // namespace

QUrl Product::bookFileURL() const
{
    return fileStore().bookFileURL(this);
}

QUrl Product::soundpackageURLWithVersion(qint32 version) const
{
    return fileStore().soundpackageURL(this, version);
}

qint32 Product::soundpackageVersionDownloaded() const
{
    return fileStore().soundpackageVersionDownloaded(this);
}

void Product::fillWithEmptyStrings()
{
    setAuthor(QStringLiteral(""));
    setCategory(QStringLiteral(""));
    setPublisher(QStringLiteral(""));
    setTitle(QStringLiteral(""));
}
