// A synchronisation answer read, merged and saved, for a user who holds every listed product and for
// one who holds none, against writing the same rows with plain SQLite statements in the same run; then
// twenty synchronisations in a row in one process, for the memory they leave and the fetches after them.
//
// Each answer is written to a file once; a run reads it in network-sized pieces into the buffer the
// request collects its answer in, untimed, as the transfer would have, so the parent process never holds
// an answer and each run's peak memory is what the program would need.
#include "Measurements.h"

#include "model/Book.h"
#include "model/LOMacApp.h"
#include "model/Product.h"
#include "model/User.h"
#include "platform/store/ObjectContext.h"
#include "server/SyncAnswerReader.h"
#include "server/SyncManager.h"
#include "server/SyncXMLRequest.h"
#include "server/XMLAnswerBuffer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace
{

// userID is used only when the store has no user yet.
constexpr int booksPerProduct = 3;
constexpr int rounds = 3;
constexpr int userID = 42;
// Indexed by a book's place in its product, so it must keep booksPerProduct entries.
const char* const languages[booksPerProduct] = { "nb", "nn", "en" };

// Times are in milliseconds. total() is the key by which runs are ranked for the median.
struct Figures {
    double parse = 0;
    double merge = 0;
    double save = 0;
    long pageFaults = 0; // first touches of memory pages during the three steps
    double total() const { return parse + merge + save; }
};

// The answer and the plain SQLite writer both use this text, so both paths write equal strings,
// including the non-ASCII "å".
QString productTitle(int p)
{
    return QStringLiteral("Matematikk for videregående, bind %1").arg(p);
}

QString bookDescription(int p)
{
    // The "&" here is escaped only inside the XML answer; the plain writer binds it raw, which is
    // the same text once the XML is read.
    return QStringLiteral("Lærebok i matematikk for videregående skole, bind %1, med oppgaver & løsninger.").arg(p);
}

// An answer shaped like the service's: one element per line, indented.
QByteArray answer(int productCount)
{
    // The whole answer is built as a QString and converted to UTF-8 at the end; its size grows
    // linearly with productCount.
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<response success=\"1\" forcelogout=\"0\" updateavailable=\"0\" "
                                 "mostrecentappversion=\"1.4.0\">\n  <products>\n");
    for (int p = 1; p <= productCount; ++p) {
        out += QStringLiteral("    <product id=\"%1\" type=\"1\" title=\"%2\" author=\"Forfatter %3\" "
                              "publisher=\"Lesora Forlag\" category=\"Realfag\">\n")
                   .arg(p)
                   .arg(productTitle(p))
                   .arg(p % 300);
        for (int b = 0; b < booksPerProduct; ++b) {
            // Ids start at 3 and stay unique across products: p = 1 gives 3, 4, 5 and p = 2 gives
            // 6, 7, 8.
            const int id = p * booksPerProduct + b;
            // QString::arg fills the lowest-numbered placeholder everywhere it occurs, so both
            // "%1"s get the id. The 7-digit, zero-padded fifth argument turns id 3 into the ISBN
            // 9788200000003.
            out += QStringLiteral("      <book id=\"%1\" degr=\"vgs\">\n"
                                  "        <title>%2</title>\n"
                                  "        <author>Forfatter %3</author>\n"
                                  "        <language>%4</language>\n"
                                  "        <numberofpages>320</numberofpages>\n"
                                  "        <defaultpage>5</defaultpage>\n"
                                  "        <isbn>978820%5</isbn>\n"
                                  "        <publishyear>2021</publishyear>\n"
                                  "        <productidentifier>no.lesora.book.%1</productidentifier>\n"
                                  "        <textdescription>%6</textdescription>\n"
                                  "        <latestelementsetversion>2</latestelementsetversion>\n"
                                  "        <latestelementsetfilesize>1234567</latestelementsetfilesize>\n"
                                  "      </book>\n")
                       .arg(id)
                       .arg(productTitle(p))
                       .arg(p % 300)
                       .arg(QLatin1String(languages[b]))
                       .arg(id, 7, 10, QLatin1Char('0'))
                       .arg(QString(bookDescription(p)).replace(QLatin1String("&"), QLatin1String("&amp;")));
        }
        out += QStringLiteral("    </product>\n");
    }
    out += QStringLiteral("  </products>\n</response>\n");
    return out.toUtf8();
}

// Prints the store's error and returns null on failure; the callers use the result without
// checking it.
std::unique_ptr<platform::ObjectContext> openStore(const QString& path)
{
    platform::Error error;
    auto context = platform::ObjectContext::open(path, LOMacAppModel(), &error);
    if (!context)
        std::fprintf(stderr, "%s\n", qPrintable(error.message));
    return context;
}

// Takes the first stored user if there is one; otherwise it inserts one, which stays unsaved until
// the caller saves.
User* storedUser(platform::ObjectContext* context)
{
    const auto users = context->fetch(User::entityName);
    if (!users.empty())
        return static_cast<User*>(users.front());
    auto* user = insertNewObjectWithEmptyStrings<User>(context);
    user->setDbid(userID);
    user->setIsLoggedIn(true);
    return user;
}

// What the answer handler does with an answer: read it, merge it into the user's products, save.
Figures synchronise(const QString& path, const QString& file)
{
    // Opening the store and loading the answer file come before the timer, so the figures cover
    // only reading, merging and saving.
    auto context = openStore(path);
    XMLAnswerBuffer buffer = bench::receivedAnswer(file);
    // The size is taken here because the buffer is moved into the reader further down.
    const qsizetype size = buffer.bytes().size();
    User* user = storedUser(context.get());
    SyncManager manager(nullptr); // the merge asks nothing of the application delegate
    Figures figures;
    const long faultsBefore = bench::pageFaultsSoFar();
    QElapsedTimer timer;
    timer.start();
    // The reader is built inside the parse timing, and products() is called inside it too, so both
    // count as parsing.
    SyncAnswerReader reader(context.get());
    if (!reader.read(std::move(buffer), SyncXMLRequest::libraryAnswerSizeLimit))
        std::fprintf(stderr, "the answer of %.1f MiB was refused by the XML reader\n", size / 1048576.0);
    const std::vector<Product*> products = reader.products();
    figures.parse = timer.nsecsElapsed() / 1e6;
    timer.restart();
    manager.syncExistingProducts(user->products(), products, user);
    // Setting the last-sync stamp counts toward the merge time.
    user->setLastSuccessfulSync(1800000000);
    figures.merge = timer.nsecsElapsed() / 1e6;
    timer.restart();
    platform::Error error;
    if (!context->save(&error))
        std::fprintf(stderr, "save failed: %s\n", qPrintable(error.message));
    figures.save = timer.nsecsElapsed() / 1e6;
    // The page faults cover the same span as the three timings, from just before reading until the
    // save ends.
    figures.pageFaults = bench::pageFaultsSoFar() - faultsBefore;
    // After the merge, the user must hold exactly as many products as the answer listed; a
    // mismatch is only reported.
    if (user->products().size() != size_t(products.size()))
        std::fprintf(stderr, "the user holds %zu products, not %zu\n", user->products().size(), products.size());
    return figures;
}

// A store with the user and nothing else, or with the user holding everything the answer lists.
void prepare(const QString& path, const QString& file, bool holdsAll)
{
    // Starts from no store file at all. "Holds all" is reached by a full synchronise whose figures
    // are discarded.
    QFile::remove(path);
    if (holdsAll) {
        synchronise(path, file);
        return;
    }
    auto context = openStore(path);
    storedUser(context.get());
    platform::Error error;
    context->save(&error);
}

void execute(sqlite3* db, const char* sql)
{
    // A failing statement is reported, and the caller carries on.
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db));
}

void bindText(sqlite3_stmt* statement, int position, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes before the local UTF-8 array goes away.
    sqlite3_bind_text(statement, position, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// The same product and book rows written with prepared INSERTs in one transaction; for a user who holds
// them all, the old rows are deleted in the same transaction first, as the merge replaces them.
double plainWrite(const QString& path, int productCount, bool holdsAll)
{
    sqlite3* db = nullptr;
    // Opening the store and setting full sync happen before the timer, matching what the
    // object-store timing leaves out.
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    execute(db, "PRAGMA synchronous = FULL");
    QElapsedTimer timer;
    timer.start();
    // IMMEDIATE takes the write lock at BEGIN, so no lock upgrade happens inside the timed
    // inserts.
    execute(db, "BEGIN IMMEDIATE");
    if (holdsAll) {
        execute(db, "DELETE FROM \"Book\"");
        execute(db, "DELETE FROM \"Product\"");
    }
    sqlite3_stmt* product = nullptr;
    sqlite3_stmt* book = nullptr;
    sqlite3_prepare_v2(db,
        "INSERT INTO \"Product\" (\"_pk\", \"dbid\", \"type\", \"lastUsed\", \"title\", \"author\", "
        "\"publisher\", \"category\", \"owner\") VALUES (?, ?, 1, ?, ?, ?, 'Lesora Forlag', 'Realfag', 1)",
        -1, &product, nullptr);
    sqlite3_prepare_v2(db,
        "INSERT INTO \"Book\" (\"_pk\", \"dbid\", \"language\", \"lastUsed\", \"currentPage\", "
        "\"defaultPage\", \"downloaded\", \"latestElementSetVersion\", \"latestElementSetFilesize\", "
        "\"numberOfPages\", \"title\", \"author\", \"isbn\", \"productIdentifier\", \"publishYear\", "
        "\"textDescription\", \"degr\", \"parentProduct\") "
        "VALUES (?, ?, ?, 0, 0, 5, 0, 2, 1234567, 320, ?, ?, ?, ?, '2021', ?, 'vgs', ?)",
        -1, &book, nullptr);
    // For a user who holds everything, new keys start past an offset of 10 × products × 3. For
    // example, 1,000 products give products 30,001–31,000 and books 30,003–33,002.
    const qint64 keyBase = holdsAll ? 10 * qint64(productCount) * booksPerProduct : 0;
    for (int p = 1; p <= productCount; ++p) {
        const qint64 productKey = keyBase + p;
        sqlite3_bind_int64(product, 1, productKey);
        sqlite3_bind_int(product, 2, p);
        sqlite3_bind_int(product, 3, 1800000000);
        bindText(product, 4, productTitle(p));
        bindText(product, 5, QStringLiteral("Forfatter %1").arg(p % 300));
        // The result of the product step is not checked; only book inserts report failures.
        sqlite3_step(product);
        sqlite3_reset(product);
        for (int b = 0; b < booksPerProduct; ++b) {
            const int id = p * booksPerProduct + b;
            sqlite3_bind_int64(book, 1, keyBase + qint64(p) * booksPerProduct + b);
            sqlite3_bind_int(book, 2, id);
            bindText(book, 3, QLatin1String(languages[b]));
            bindText(book, 4, productTitle(p));
            bindText(book, 5, QStringLiteral("Forfatter %1").arg(p % 300));
            bindText(book, 6, QStringLiteral("978820%1").arg(id, 7, 10, QLatin1Char('0')));
            bindText(book, 7, QStringLiteral("no.lesora.book.%1").arg(id));
            bindText(book, 8, bookDescription(p));
            // Each book points at its product by the product's _pk, not by its dbid.
            sqlite3_bind_int64(book, 9, productKey);
            if (sqlite3_step(book) != SQLITE_DONE)
                std::fprintf(stderr, "insert failed: %s\n", sqlite3_errmsg(db));
            sqlite3_reset(book);
        }
    }
    sqlite3_finalize(product);
    sqlite3_finalize(book);
    execute(db, "COMMIT");
    const double ms = timer.nsecsElapsed() / 1e6;
    sqlite3_close(db);
    return ms;
}

// Sorts a copy by the key and takes index size / 2, which is the upper middle for an even count;
// with 3 runs it is the second smallest.
template <typename T> T median(std::vector<T> values, double (*key)(const T&))
{
    std::sort(values.begin(), values.end(), [key](const T& a, const T& b) { return key(a) < key(b); });
    return values[values.size() / 2];
}

// Fetching every product and every book, as the library list and the file store do: median of 21.
double fetchMs(const platform::ObjectContext& context)
{
    // 21 timings make index 10 the true median; the counts found are summed so that an empty store
    // gets reported.
    std::vector<double> times;
    size_t found = 0;
    for (int i = 0; i < 21; ++i) {
        QElapsedTimer timer;
        timer.start();
        found += context.fetch(Product::entityName).size() + context.fetch(Book::entityName).size();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    if (found == 0)
        std::fprintf(stderr, "nothing fetched\n");
    return median<double>(times, [](const double& ms) { return ms; });
}

double heapInUseMiB()
{
    // uordblks is glibc's count of heap bytes currently handed out by malloc, converted here to
    // MiB.
    return double(mallinfo2().uordblks) / 1048576.0;
}

struct Repeated {
    // The "first" figures are taken after round one and the "last" after the final round, all
    // inside the same process.
    double memoryFirst, memoryLast, heapFirst, heapLast, fetchFirst, fetchLast;
};

// Twenty synchronisations in one process of a user who holds the library when the program starts, each
// replacing every product and book.
Repeated repeatedSynchronisations(const QString& path, const QString& file, int count)
{
    auto context = openStore(path);
    User* user = storedUser(context.get());
    platform::Error error;
    SyncManager manager(nullptr);
    Repeated figures {};
    for (int round = 1; round <= count; ++round) {
        // Each round uses a new reader and reloads the answer from its file, so every round
        // replaces the whole library again; the read's result is not checked.
        SyncAnswerReader reader(context.get());
        reader.read(bench::receivedAnswer(file), SyncXMLRequest::libraryAnswerSizeLimit);
        manager.syncExistingProducts(user->products(), reader.products(), user);
        if (!context->save(&error))
            std::fprintf(stderr, "save failed: %s\n", qPrintable(error.message));
        // Round one is measured only after its save, so both snapshots describe a saved store.
        if (round == 1) {
            figures.memoryFirst = bench::residentMegabytes();
            figures.heapFirst = heapInUseMiB();
            figures.fetchFirst = fetchMs(*context);
        }
    }
    figures.memoryLast = bench::residentMegabytes();
    figures.heapLast = heapInUseMiB();
    figures.fetchLast = fetchMs(*context);
    return figures;
}

// Writes the answer in a child, so that this process never holds it.
QString answerFile(const QTemporaryDir& dir, int productCount)
{
    // Each size gets its own file, for example answer-1000.xml; the open and the write are not
    // checked.
    const QString file = dir.filePath(QStringLiteral("answer-%1.xml").arg(productCount));
    bench::inChild<int>([&] {
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(answer(productCount));
        return 0;
    });
    return file;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath("lomacdt");
    std::printf("synchronisation answer read + merged + saved, %d books per product, each run in a fresh process, "
                "median of %d runs; the answer has arrived in the request's buffer\n",
        booksPerProduct, rounds);
    std::printf("the first touch of a memory page costs %.2f us on this machine\n", bench::pageFaultMicroseconds());
    std::printf("%-10s %8s %9s %9s %9s %9s %9s %8s %8s %8s %10s %10s\n", "user", "products", "answer", "parse ms",
        "merge ms", "save ms", "total ms", "faults", "peak MiB", "plain ms", "total/plain", "save/plain");
    std::map<int, QString> files;
    // The map keeps the sizes in ascending order, so the rows print from 1,000 to 50,000.
    for (const int productCount : { 1000, 10000, 50000 })
        files[productCount] = answerFile(dir, productCount);
    for (const bool holdsAll : { false, true }) {
        std::map<int, double> totals;
        for (const auto& [productCount, file] : files) {
            std::vector<Figures> runs;
            std::vector<double> plain, peaks;
            for (int round = 0; round < rounds; ++round) {
                bench::inChild<int>([&] {
                    // Every run starts from a freshly prepared store in its own process, so
                    // earlier runs leave no state behind.
                    prepare(path, file, holdsAll);
                    return 0;
                });
                double peak = 0;
                // The peak reported is that of the child process alone, which holds the answer
                // only as it arrives from the file.
                runs.push_back(bench::inChild<Figures>([&] { return synchronise(path, file); }, &peak));
                peaks.push_back(peak);
                bench::inChild<int>([&] {
                    // The store is prepared again because the synchronise just changed it; this
                    // way the plain write starts from the same state.
                    prepare(path, file, holdsAll);
                    return 0;
                });
                plain.push_back(bench::inChild<double>([&] { return plainWrite(path, productCount, holdsAll); }));
            }
            // Whole runs are ranked by their total, so the parse, merge and save printed together
            // come from a single run rather than from separate medians.
            const Figures figures = median<Figures>(runs, [](const Figures& f) { return f.total(); });
            const double plainMs = median<double>(plain, [](const double& ms) { return ms; });
            totals[productCount] = figures.total();
            // Faults are printed in thousands, and the peak is the largest across runs.
            std::printf("%-10s %8d %6.1fMiB %9.1f %9.1f %9.1f %9.1f %7ldk %8.0f %8.1f %10.2f %10.2f\n",
                holdsAll ? "holds all" : "holds none", productCount, QFileInfo(file).size() / 1048576.0, figures.parse,
                figures.merge, figures.save, figures.total(), figures.pageFaults / 1000,
                *std::max_element(peaks.begin(), peaks.end()), plainMs, figures.total() / plainMs,
                figures.save / plainMs);
        }
        // A ratio near 5.0 means the cost grows linearly between 10,000 and 50,000 products.
        std::printf("%-10s 50,000 / 10,000 products: %.2f (linear: 5.0, goal: at most 5)\n",
            holdsAll ? "holds all" : "holds none", totals[50000] / totals[10000]);
    }

    // A library of 2,000 products is held from the start, so every one of the 20 rounds replaces
    // it whole.
    constexpr int repeatedCount = 2000;
    const QString repeatedFile = answerFile(dir, repeatedCount);
    bench::inChild<int>([&] {
        prepare(path, repeatedFile, true);
        return 0;
    });
    const Repeated repeated
        = bench::inChild<Repeated>([&] { return repeatedSynchronisations(path, repeatedFile, 20); });
    std::printf("20 synchronisations of %d products in one process, the library held from the start:\n"
                "  resident memory %.1f MiB after the first, %.1f MiB after the last (%+.1f%%); heap in use %.1f "
                "MiB and %.1f MiB\n"
                "  fetching every product and book: %.3f ms after the first, %.3f ms after the last\n",
        repeatedCount, repeated.memoryFirst, repeated.memoryLast,
        100.0 * (repeated.memoryLast - repeated.memoryFirst) / repeated.memoryFirst, repeated.heapFirst,
        repeated.heapLast, repeated.fetchFirst, repeated.fetchLast);
    return 0;
}
