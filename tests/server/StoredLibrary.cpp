/*
 * Opens a store file with the app's model, finds the one user row with the given id, and renders
 * that user's last sync time, products with their books, annotations and bookmarks as text lines
 * for comparison in tests. Every collection is sorted before printing, so products, books and the
 * other rows come out in the same order whatever order the store yields them in. If the file
 * cannot be opened or the user row is not unique, the reason is returned instead of a listing.
 */
#include "tests/server/StoredLibrary.h"

#include "model/Annotation.h"
#include "model/Book.h"
#include "model/Bookmark.h"
#include "model/LOMacApp.h"
#include "model/Product.h"
#include "model/User.h"
#include "platform/store/ObjectContext.h"

#include <algorithm>

namespace
{

QString quoted(const QString& text)
{
    // A null string prints as a bare "-", while an empty one prints as "", so a missing value and
    // an empty value stay distinct.
    return text.isNull() ? QStringLiteral("-") : QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

QString storedLibrary(const QString& storeFile, qint32 userID, qint32 nowFrom, qint32 nowTo)
{
    platform::Error error;
    auto context = platform::ObjectContext::open(storeFile, LOMacAppModel(), &error);
    if (!context)
        return error.message;
    const auto users = context->fetch(User::entityName,
        [userID](const platform::ManagedObject* object) { return static_cast<const User*>(object)->dbid() == userID; });
    // Zero or several matching rows are reported as a count rather than picking one of them.
    if (users.size() != 1)
        return QStringLiteral("%1 rows for the user").arg(users.size());
    const auto* stored = static_cast<const User*>(users.front());
    const auto time = [nowFrom, nowTo](qint32 value) {
        // A value is "now" only if it lies within [nowFrom, nowTo] and is above 0: with the range
        // 100 to 200, 150 gives "now", while 0 stays "0" and 250 stays "250".
        return value >= nowFrom && value <= nowTo && value > 0 ? QStringLiteral("now") : QString::number(value);
    };

    QString out = QStringLiteral("synced %1\n").arg(time(stored->lastSuccessfulSync()));
    std::vector<Product*> products = stored->products();
    std::sort(
        products.begin(), products.end(), [](const Product* a, const Product* b) { return a->dbid() < b->dbid(); });
    for (const Product* product : products) {
        out += QStringLiteral("P%1 %2 %3 %4 %5 used=%6\n")
                   .arg(product->dbid())
                   .arg(quoted(product->title()), quoted(product->author()), quoted(product->publisher()),
                       quoted(product->category()), time(product->lastUsed()));
        std::vector<Book*> books = product->books();
        std::sort(books.begin(), books.end(), [](const Book* a, const Book* b) { return a->dbid() < b->dbid(); });
        for (const Book* book : books) {
            // Unlike the product's time, the book's lastUsed is printed as a raw number, and
            // downloaded is printed as 0 or 1.
            out += QStringLiteral("  B%1 %2 page=%3 used=%4 downloaded=%5\n")
                       .arg(book->dbid())
                       .arg(quoted(book->title()))
                       .arg(book->currentPage())
                       .arg(book->lastUsed())
                       .arg(int(book->downloaded()));
        }
    }
    std::vector<Annotation*> annotations = stored->annotations();
    // Annotations and bookmarks are ordered by the id of their parent book only.
    std::sort(annotations.begin(), annotations.end(),
        [](const Annotation* a, const Annotation* b) { return a->parentBookID() < b->parentBookID(); });
    for (const Annotation* annotation : annotations) {
        out += QStringLiteral("annotation book=%1 page=%2 type=%3 %4\n")
                   .arg(annotation->parentBookID())
                   .arg(annotation->pageNumber())
                   .arg(annotation->type())
                   .arg(quoted(annotation->text()));
    }
    std::vector<Bookmark*> bookmarks = stored->bookmarks();
    std::sort(bookmarks.begin(), bookmarks.end(),
        [](const Bookmark* a, const Bookmark* b) { return a->parentBookID() < b->parentBookID(); });
    for (const Bookmark* bookmark : bookmarks) {
        out += QStringLiteral("bookmark book=%1 page=%2 %3\n")
                   .arg(bookmark->parentBookID())
                   .arg(bookmark->pageNumber())
                   .arg(quoted(bookmark->title()));
    }
    return out;
}
