// Opening a large store and saving a one-row change, against the same rows read and written with
// plain SQLite statements.
#include "model/Annotation.h"
#include "model/Book.h"
#include "model/LOMacApp.h"
#include "model/Product.h"
#include "model/User.h"
#include "platform/store/ObjectContext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>

namespace {

// The store holds one user, 10,000 products with 3 books each (30,000 books) and 50,000
// annotations; the fill builds it once, and every round reads that same file.
constexpr int productCount = 10000;
constexpr int booksPerProduct = 3;
constexpr int annotationCount = 50000;
// Each printed figure is the best, meaning the smallest, of these five rounds.
constexpr int rounds = 5;

// Builds the whole store in one object context and saves it once at the end; a failed save is only
// reported, and the benchmark goes on with whatever was written.
void fill(const QString& path)
{
    platform::Error error;
    auto context = platform::ObjectContext::open(path, LOMacAppModel(), &error);
    auto* user = insertNewObjectWithEmptyStrings<User>(context.get());
    user->setDbid(1);
    user->setIsLoggedIn(true);
    for (int p = 0; p < productCount; ++p) {
        auto* product = static_cast<Product*>(context->insertNewObject(Product::entityName));
        product->setDbid(p + 1);
        product->setType(1);
        product->setTitle(QStringLiteral("Tittel %1").arg(p));
        product->setAuthor(QStringLiteral("Forfatter %1").arg(p % 300));
        product->setOwner(user);
        for (int b = 0; b < booksPerProduct; ++b) {
            auto* book = insertNewObjectWithEmptyStrings<Book>(context.get());
            // Book ids run from 1 to 30,000 without gaps; for example, p = 2 and b = 1 give 2 × 3
            // + 1 + 1 = 8.
            book->setDbid(p * booksPerProduct + b + 1);
            // The language follows the book's place in its product, and b < booksPerProduct keeps
            // the index inside the three-entry list.
            book->setLanguage(QStringList{"nb", "nn", "en"}.at(b));
            book->setTitle(product->title());
            book->setDefaultPage(3);
            book->setParentProduct(product);
        }
    }
    for (int a = 0; a < annotationCount; ++a) {
        auto* annotation = insertNewObjectWithEmptyStrings<Annotation>(context.get());
        annotation->setType(2 + a % 2);
        annotation->setColor(1 + a % 5);
        annotation->setPageNumber(1 + a % 200);
        // Parents cycle over all 30,000 books: a = 30,000 wraps back to book 1, so each book gets
        // one or two annotations.
        annotation->setParentBookID(1 + a % (productCount * booksPerProduct));
        annotation->setPoint1x(10);
        annotation->setPoint2x(40);
        annotation->setCreatedUtc(1700000000 + a);
        annotation->setOwner(user);
    }
    if (!context->save(&error))
        std::fprintf(stderr, "fill failed: %s\n", qPrintable(error.message));
}

double storeOpenMs(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    platform::Error error;
    auto context = platform::ObjectContext::open(path, LOMacAppModel(), &error);
    // The time is read before the context is destroyed, so closing the store is not counted.
    const double ms = timer.nsecsElapsed() / 1e6;
    if (!context)
        std::fprintf(stderr, "open failed\n");
    return ms;
}

double storeSaveOneMs(platform::ObjectContext* context, int round)
{
    // The product is fetched before the timer starts, so only the change and the save are timed;
    // each round picks a different product.
    auto* product = static_cast<Product*>(context->fetch(Product::entityName).at(round));
    QElapsedTimer timer;
    timer.start();
    // This stamp differs from the plain SQLite one (1,900,000,000 + round), so neither path ever
    // writes a value that the other has just stored.
    product->setLastUsed(1800000000 + round);
    platform::Error error;
    context->save(&error);
    return timer.nsecsElapsed() / 1e6;
}

// Times opening the file and reading every column of every row of five tables; each text column is
// also decoded into a QString.
double plainReadMs(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    long long checksum = 0;
    for (const char* table : {"User", "Product", "Book", "Annotation", "Bookmark"}) {
        sqlite3_stmt* statement = nullptr;
        const QByteArray sql = QByteArray("SELECT * FROM \"") + table + "\"";
        sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr);
        const int columns = sqlite3_column_count(statement);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                if (sqlite3_column_type(statement, c) == SQLITE_TEXT)
                    checksum += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)),
                                                  sqlite3_column_bytes(statement, c))
                                    .size();
                else
                    checksum += sqlite3_column_int64(statement, c);
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    const double ms = timer.nsecsElapsed() / 1e6;
    // Printing depends on the checksum, so the reads produce a result that is used.
    if (checksum == 42)
        std::puts("");
    return ms;
}

// Opening the connection and setting full sync happen before the timer starts; only the one-row
// transaction is timed, inside an explicit BEGIN/COMMIT.
double plainSaveOneMs(const QString& path, int round)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    QElapsedTimer timer;
    timer.start();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "UPDATE \"Product\" SET \"lastUsed\" = ? WHERE rowid = ?", -1, &statement, nullptr);
    sqlite3_bind_int(statement, 1, 1900000000 + round);
    // The row is chosen by rowid = round + 1, so each round updates a different product row.
    sqlite3_bind_int(statement, 2, round + 1);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double ms = timer.nsecsElapsed() / 1e6;
    sqlite3_close(db);
    return ms;
}

// Requires a non-empty vector; main always passes exactly `rounds` values.
double best(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath("lomacdt");
    fill(path);

    std::vector<double> open, plainRead, save, plainSave;
    // Store opens and plain reads take turns within each round, so both see the same state of the
    // file cache.
    for (int round = 0; round < rounds; ++round) {
        open.push_back(storeOpenMs(path));
        plainRead.push_back(plainReadMs(path));
    }
    platform::Error error;
    // This context stays open across all save rounds, so the timed object-store saves exclude the
    // cost of opening; the plain saves open the same file beside it.
    auto context = platform::ObjectContext::open(path, LOMacAppModel(), &error);
    for (int round = 0; round < rounds; ++round) {
        save.push_back(storeSaveOneMs(context.get(), round));
        plainSave.push_back(plainSaveOneMs(path, round));
    }

    std::printf("store of %d products x %d books + %d annotations (best of %d)\n", productCount, booksPerProduct,
                annotationCount, rounds);
    // A ratio above 1 means the object store took longer than plain SQLite.
    std::printf("open:         object store %8.1f ms   plain SQLite read %8.1f ms   ratio %.2f\n", best(open),
                best(plainRead), best(open) / best(plainRead));
    std::printf("save one row: object store %8.2f ms   plain SQLite      %8.2f ms   ratio %.2f\n", best(save),
                best(plainSave), best(save) / best(plainSave));
    return 0;
}
