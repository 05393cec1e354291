// A synchronisation answer that keeps arriving, one byte at a time, past the synchronisation's
// deadline: the synchronisation ends as on a transfer error, the library stays as it was and the window
// is usable again.
#include "app/StateManager.h"
#include "model/Product.h"
#include "model/User.h"
#include "platform/store/ObjectContext.h"
#include "server/SyncManager.h"
#include "tests/support/LibraryFixture.h"
#include "windows/MainWindowWindowController.h"

#include <QPushButton>

namespace
{

const QString syncPath = QStringLiteral("/macapp/xml/sync");

using TrickledSyncAnswerTest = LibraryFixture;

QStringList productIDs(const std::vector<Product*>& products)
{
    QStringList ids;
    for (const Product* product : products)
        ids << QString::number(product->dbid());
    return ids;
}

TEST_F(TrickledSyncAnswerTest, AnAnswerStillArrivingAtTheDeadlineEndsTheSynchronisationAndChangesNothing)
{
    signIn();
    const QStringList before = productIDs(mainWindow()->products());
    ASSERT_FALSE(before.isEmpty());
    const qint32 lastSync = delegate->stateManager()->loggedInUser()->lastSuccessfulSync();
    const int syncs = syncRequestCount();

    // Only the library answer's own deadline is short: a synchronisation that kept to the other
    // requests' deadline would run until the answer is complete, some 25 seconds from its start.
    platform::Settings settings = platform::Settings::current();
    settings.libraryRequestDeadline = 1;
    platform::Settings::replace(settings);
    service->script(syncPath,
        standin::Answer::xml(R"(<?xml version="1.0" encoding="UTF-8"?><response success="1"><products>)"
                             R"(<product id="900" type="1"/></products>)"
            + QByteArray(400, ' ') + "</response>"));
    service->trickle(syncPath, std::chrono::milliseconds(50));
    mainWindow()->actionSyncButton();
    EXPECT_TRUE(delegate->syncManager()->isSyncingAtTheMoment());
    waitForSyncToEnd();
    EXPECT_EQ(productIDs(mainWindow()->products()), before);
    EXPECT_FALSE(delegate->managedObjectContext()->hasChanges());
    EXPECT_EQ(delegate->stateManager()->loggedInUser()->lastSuccessfulSync(), lastSync);
    EXPECT_TRUE(mainWindow()->syncButton()->isEnabled());

    // The window goes on as before: the next synchronisation, answered at once, brings the library.
    service->clearScript(syncPath);
    mainWindow()->actionSyncButton();
    waitForSyncToEnd();
    EXPECT_EQ(syncRequestCount(), syncs + 2);
    EXPECT_EQ(productIDs(mainWindow()->products()), before);
    EXPECT_FALSE(delegate->syncManager()->isSyncingAtTheMoment());
}

} // namespace
