#pragma once

#include "server/ServerRequestDelegate.h"

#include <QObject>

#include <memory>
#include <vector>

class ManagerDelegate;
class Product;
class SyncXMLRequest;
class User;

// Brings the signed-in user's library up to date with the service, one synchronisation at a time.
// It announces the start and the end of each synchronisation (notifSyncStarted, notifSyncFinished, the
// end exactly once whatever happened) and a newer version of the program (notifAppUpdateIsAvailable).
class SyncManager : public QObject, public ServerRequestDelegate
{
    Q_OBJECT
public:
    explicit SyncManager(ManagerDelegate* delegate);
    ~SyncManager() override;

    bool isSyncingAtTheMoment() const { return m_isSyncing; }
    // Starts a synchronisation unless one runs.
    void performSync();

    void serverRequestDidFinishLoading(ServerRequest* request) override;
    void serverRequestDidFailLoadingWithError(ServerRequest* request, const platform::Error& error) override;

    // Merges the answer's products into the user's: an answer product takes the place of every held
    // product of its id and carries over what only this computer knows; one without a held
    // counterpart joins the user's products. Held products the answer does not list stay.
    void syncExistingProducts(
        const std::vector<Product*>& existingProducts, const std::vector<Product*>& correctProducts, User* user);
    // Hands the held product over to the answer's product and deletes it.
    void replaceExistingProduct(Product* existingProduct, Product* correctProduct);

    ManagerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ManagerDelegate* delegate) { m_delegate = delegate; }
    // The request of the latest synchronisation, kept after it ended until the next one starts.
    const std::shared_ptr<SyncXMLRequest>& syncRequest() const { return m_syncRequest; }

private:
    void notifySyncStarted();
    void notifySyncFinished();

    ManagerDelegate* m_delegate;
    bool m_isSyncing = false;
    std::shared_ptr<SyncXMLRequest> m_syncRequest;
};
