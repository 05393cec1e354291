#include "server/SyncManager.h"

#include "app/Common.h"
#include "app/ManagerDelegate.h"
#include "app/StateManager.h"
#include "model/Book.h"
#include "model/Product.h"
#include "model/User.h"
#include "platform/NotificationCenter.h"
#include "platform/store/ObjectContext.h"
#include "server/SyncXMLRequest.h"

#include <QDateTime>
#include <QHash>

namespace
{

qint32 currentTime()
{
    return static_cast<qint32>(QDateTime::currentSecsSinceEpoch());
}

} // namespace

SyncManager::SyncManager(ManagerDelegate* delegate)
    : m_delegate(delegate)
{
}

SyncManager::~SyncManager()
{
    if (m_syncRequest)
        m_syncRequest->cancel();
}

void SyncManager::notifySyncStarted()
{
    m_isSyncing = true;
    platform::NotificationCenter::defaultCenter().post(notifSyncStarted);
}

void SyncManager::notifySyncFinished()
{
    m_isSyncing = false;
    platform::NotificationCenter::defaultCenter().post(notifSyncFinished);
}

void SyncManager::performSync()
{
    if (m_isSyncing)
        return;
    // Observers hear of the start before anything changes, so the main window lets go of the products first.
    notifySyncStarted();
    const User* user = m_delegate->stateManager()->loggedInUser();
    m_syncRequest = std::make_shared<SyncXMLRequest>(
        user ? user->lastSuccessfulSync() : 0, user ? user->commaSeparatedProductIDs() : QString());
    m_syncRequest->setDelegate(this);
    // A request that cannot start fails at once, which ends the synchronisation before this returns.
    m_syncRequest->startAsync();
}

void SyncManager::serverRequestDidFinishLoading(ServerRequest* request)
{
    auto* answer = static_cast<SyncXMLRequest*>(request);
    User* user = m_delegate->stateManager()->loggedInUser();
    // One pass reads the whole answer: whether it can be read, its root's flags and, for a signed-in user,
    // its products, which it makes only when the answer neither turns out unreadable nor demands the
    // sign-out. The answer's bytes are gone after it.
    const std::vector<Product*> products
        = answer->getProductsForManagedObjectContext(user ? m_delegate->managedObjectContext() : nullptr);
    if (!answer->isReadable()) {
        notifySyncFinished();
        return;
    }
    if (user) {
        if (answer->XMLForceLogoutValueIsTrue()) {
            m_delegate->performForceLogout();
            notifySyncFinished();
            return;
        }
        syncExistingProducts(user->products(), products, user);
        user->setLastSuccessfulSync(currentTime());
        m_delegate->saveData();
    }
    if (answer->updateAvailable())
        platform::NotificationCenter::defaultCenter().post(notifAppUpdateIsAvailable);
    notifySyncFinished();
}

void SyncManager::serverRequestDidFailLoadingWithError(ServerRequest*, const platform::Error&)
{
    notifySyncFinished();
}

void SyncManager::syncExistingProducts(
    const std::vector<Product*>& existingProducts, const std::vector<Product*>& correctProducts, User* user)
{
    // Answers list thousands of products: the held ones are indexed once instead of searched per entry.
    QHash<qint32, std::vector<Product*>> heldByID;
    heldByID.reserve(qsizetype(existingProducts.size()));
    for (Product* product : existingProducts)
        heldByID[product->dbid()].push_back(product);

    const qint32 now = currentTime();
    for (Product* correct : correctProducts) {
        std::vector<Product*>& held = heldByID[correct->dbid()];
        if (held.empty()) {
            correct->setLastUsed(now);
            correct->setOwner(user);
        }
        for (Product* existing : held)
            replaceExistingProduct(existing, correct);
        // The entry is the user's only product of its id now, also for a later entry with the same id.
        held.assign(1, correct);
    }
}

void SyncManager::replaceExistingProduct(Product* existingProduct, Product* correctProduct)
{
    correctProduct->setOwner(existingProduct->owner());
    correctProduct->setLastUsed(existingProduct->lastUsed());

    // A text the answer left out is the held one; an empty text is the answer's own value.
    if (correctProduct->title().isNull())
        correctProduct->setTitle(existingProduct->title());
    if (correctProduct->author().isNull())
        correctProduct->setAuthor(existingProduct->author());
    if (correctProduct->publisher().isNull())
        correctProduct->setPublisher(existingProduct->publisher());
    if (correctProduct->category().isNull())
        correctProduct->setCategory(existingProduct->category());

    const std::vector<Book*> correctBooks = correctProduct->books();
    if (correctBooks.empty()) {
        // An entry without books keeps the stored editions, reading state and all.
        for (Book* book : existingProduct->books())
            book->setParentProduct(correctProduct);
    } else {
        QHash<qint32, Book*> correctByID;
        correctByID.reserve(qsizetype(correctBooks.size()));
        for (Book* book : correctBooks)
            correctByID.insert(book->dbid(), book);
        for (const Book* held : existingProduct->books()) {
            if (Book* counterpart = correctByID.value(held->dbid())) {
                counterpart->setCurrentPage(held->currentPage());
                counterpart->setLastUsed(held->lastUsed());
                counterpart->setDownloaded(held->downloaded());
            }
        }
    }
    // The books left with the held product go with it.
    existingProduct->context()->deleteObject(existingProduct);
}
