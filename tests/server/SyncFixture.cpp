#include "tests/server/SyncFixture.h"

#include "app/AppDelegate.h"
#include "app/Common.h"
#include "app/FileManager.h"
#include "model/Annotation.h"
#include "model/Book.h"
#include "model/Bookmark.h"
#include "model/Product.h"
#include "model/User.h"
#include "platform/NotificationCenter.h"
#include "platform/store/ObjectContext.h"
#include "server/SyncManager.h"
#include "tests/server/StoredLibrary.h"

#include <QDateTime>
#include <QFile>
#include <QTest>

#include <algorithm>

namespace
{

qint32 now()
{
    // Whole seconds, narrowed to qint32, as the times of the sync run are kept.
    return static_cast<qint32>(QDateTime::currentSecsSinceEpoch());
}

} // namespace

const QString SyncFixture::syncPath = QStringLiteral("/macapp/xml/sync");

const QByteArray SyncFixture::bookFileBytes = QByteArrayLiteral("%PDF-1.4 edition 11");

// These rows match the data that holdBaseline saves.
const char* const SyncFixture::baselineLibrary = R"(synced 0
P1 "Held one" "A1" "Pub1" "Cat1" used=1000
  B11 "Old 11" page=7 used=500 downloaded=1
  B12 "Old 12" page=3 used=400 downloaded=1
P2 "Held two" "A2" "Pub2" "Cat2" used=2000
  B21 "Old 21" page=9 used=600 downloaded=0
annotation book=11 page=4 type=2 "Merk"
annotation book=12 page=2 type=5 "Notat"
bookmark book=11 page=5 "Kapittel 1"
bookmark book=12 page=3 "Kapittel 2"
)";

SyncFixture::SyncFixture()
    : app(std::make_unique<SignedInApp>(userID, QStringLiteral("key-42")))
{
    auto& center = platform::NotificationCenter::defaultCenter();
    // m_listener is the observer for all three names; each lambda captures the name it was
    // registered for.
    for (const QString& name : { notifSyncStarted, notifSyncFinished, notifAppUpdateIsAvailable }) {
        center.addObserver(name, &m_listener, [this, name](const void*) {
            // The syncing and signed-in states are read at the moment the notification is
            // delivered.
            heard.push_back({ name, syncManager().isSyncingAtTheMoment(), user() != nullptr });
        });
    }
}

SyncFixture::~SyncFixture() = default;

SyncManager& SyncFixture::syncManager()
{
    return *app->appDelegate().syncManager();
}

void SyncFixture::hold(const std::vector<HeldProduct>& products)
{
    auto* context = app->appDelegate().managedObjectContext();
    for (const HeldProduct& held : products) {
        auto* product = static_cast<Product*>(context->insertNewObject(Product::entityName));
        product->setDbid(held.id);
        // The type is 1, the only type the answer reader turns into products.
        product->setType(1);
        product->setTitle(QString::fromUtf8(held.title));
        product->setAuthor(QStringLiteral("A%1").arg(held.id));
        product->setPublisher(QStringLiteral("Pub%1").arg(held.id));
        product->setCategory(QStringLiteral("Cat%1").arg(held.id));
        product->setLastUsed(held.lastUsed);
        product->setOwner(user());
        for (const HeldBook& heldBook : held.books) {
            auto* book = insertNewObjectWithEmptyStrings<Book>(context);
            book->setDbid(heldBook.id);
            book->setTitle(QString::fromUtf8(heldBook.title));
            book->setCurrentPage(heldBook.currentPage);
            book->setLastUsed(heldBook.lastUsed);
            book->setDownloaded(heldBook.downloaded);
            book->setParentProduct(product);
        }
    }
    // Saving puts the held products in the store file that storedLibrary reads.
    app->appDelegate().saveData();
}

void SyncFixture::holdBaseline()
{
    hold({ { 1, "Held one", 1000, { { 11, "Old 11", 7, 500, true }, { 12, "Old 12", 3, 400, true } } },
        { 2, "Held two", 2000, { { 21, "Old 21", 9, 600, false } } } });
    auto* context = app->appDelegate().managedObjectContext();
    const struct {
        qint32 book, page, type;
        const char* text;
    } annotations[] = { { 11, 4, 2, "Merk" }, { 12, 2, 5, "Notat" } };
    for (const auto& a : annotations) {
        auto* annotation = insertNewObjectWithEmptyStrings<Annotation>(context);
        annotation->setParentBookID(a.book);
        annotation->setPageNumber(a.page);
        annotation->setType(a.type);
        annotation->setText(QString::fromUtf8(a.text));
        annotation->setOwner(user());
    }
    const struct {
        qint32 book, page;
        const char* title;
    } bookmarks[] = { { 11, 5, "Kapittel 1" }, { 12, 3, "Kapittel 2" } };
    for (const auto& b : bookmarks) {
        auto* bookmark = insertNewObjectWithEmptyStrings<Bookmark>(context);
        bookmark->setParentBookID(b.book);
        bookmark->setPageNumber(b.page);
        bookmark->setTitle(QString::fromUtf8(b.title));
        bookmark->setOwner(user());
    }
    app->appDelegate().saveData();
    // The book file of the first product's current edition is on disk.
    QFile file(app->appDelegate().fileManager()->bookFileURL(heldProduct(1)).toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bookFileBytes);
}

Product* SyncFixture::heldProduct(qint32 id) const
{
    // Returns nullptr when the user holds no product with this id; a signed-in user is required.
    for (Product* product : user()->products())
        if (product->dbid() == id)
            return product;
    return nullptr;
}

void SyncFixture::answerWith(const QString& rootAttributes, const QString& body)
{
    answerWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<response %1>%2</response>\n")
                   .arg(rootAttributes, body)
                   .toUtf8());
}

void SyncFixture::answerWith(const QByteArray& document)
{
    standin->script(syncPath, standin::Answer::xml(document));
}

bool SyncFixture::synchronise()
{
    const auto finished = [this] {
        return std::count_if(heard.begin(), heard.end(), [](const Heard& h) { return h.name == notifSyncFinished; });
    };
    // Only a finished notification after this call ends the wait, not one from an earlier sync.
    const auto before = finished();
    syncStartedAt = now();
    syncManager().performSync();
    // qWaitFor keeps processing events for up to 60000 ms, which is what lets the sync and its
    // notifications run.
    const bool ended = QTest::qWaitFor([&] { return finished() > before; }, 60000);
    // The end time is recorded even when the wait timed out.
    syncEndedAt = now();
    return ended;
}

QStringList SyncFixture::heardNames() const
{
    QStringList names;
    for (const Heard& h : heard)
        names.append(h.name);
    return names;
}

QString SyncFixture::storedLibrary() const
{
    // The recorded start and end times let storedLibrary print a sync time from this run as "now".
    return ::storedLibrary(app->home().storeFile(), userID, syncStartedAt, syncEndedAt);
}
