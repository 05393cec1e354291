/*
 * Tests the signed-in session of AppDelegate and StateManager in a temporary home: restoring a
 * user flagged as signed in, signing in and out, the state exceptions, unusable or newer store
 * files, a version-one store, and saving at termination and after failed saves. Helpers write
 * store files directly, through ObjectContext or sqlite, before launch() creates the delegate.
 * Keys live in the credential store, reached statically and not through the delegate, so TearDown
 * removes the IDs the tests use. The last test runs this executable again as a child with no
 * session bus, so that no credential store can be reached.
 */
#include "app/AppDelegate.h"
#include "app/Exceptions.h"
#include "app/FileManager.h"
#include "app/StateManager.h"
#include "model/LOMacApp.h"
#include "model/Product.h"
#include "model/User.h"
#include "platform/net/CookieStore.h"
#include "platform/net/HttpSession.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/SaveScheduler.h"
#include "server/XMLServerRequest.h"
#include "tests/support/AlertWatcher.h"
#include "tests/support/RefusingStore.h"
#include "tests/support/RunningStandin.h"
#include "tests/support/TempHome.h"
#include "windows/LoginWindowController.h"
#include "windows/MainWindowWindowController.h"

#include <QDir>
#include <QFile>
#include <QNetworkCookie>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

// The whole contents of a file, used to search the raw bytes of the store for keys.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Makes the parent folders first, so that a file can be planted in a home that does not have
    // them yet.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

// Puts users into a store file the way an earlier run of the program left it.
void seedStore(const QString& path, const std::vector<std::tuple<qint32, bool, QString>>& users)
{
    platform::Error error;
    // Opens the store with the current model. Each tuple gives a user's id, their signed-in flag
    // and their name. No key is ever set, so none is written.
    auto context = platform::ObjectContext::open(path, LOMacAppModel(), &error);
    ASSERT_TRUE(context);
    for (const auto& [id, loggedIn, name] : users) {
        auto* user = insertNewObjectWithEmptyStrings<User>(context.get());
        user->setDbid(id);
        user->setIsLoggedIn(loggedIn);
        user->setFullName(name);
    }
    ASSERT_TRUE(context->save(&error));
}

// What the first version of the program wrote: the signed-in user 42, "Gammel", with the key
// "old-clear-key" in the clear in the user's row.
void seedVersionOneStore(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    // Builds the version-1 model from the current one: version 1 and no migrations, so the file is
    // written as it was, not migrated.
    auto first = LOMacAppModel();
    first.version = 1;
    first.migrations.clear();
    auto& user = first.entities[2];
    // Renaming goes by name and the erase by index. So legacyApiAccessKey takes the name
    // apiAccessKey and holds the key in the clear, and the attribute at
    // User::ApiAccessKeyAttribute is removed.
    for (auto& attribute : user.attributes)
        if (attribute.name == "legacyApiAccessKey")
            attribute.name = "apiAccessKey";
    user.attributes.erase(user.attributes.begin() + User::ApiAccessKeyAttribute);
    platform::Error error;
    auto context = platform::ObjectContext::open(path, first, &error);
    ASSERT_TRUE(context) << error.message.toStdString();
    // The row is filled with setValue by column name, matching this model's columns.
    auto* row = context->insertNewObject(User::entityName);
    row->setValue("dbid", 42);
    row->setValue("isLoggedIn", true);
    row->setValue("apiAccessKey", "old-clear-key");
    row->setValue("fullName", "Gammel");
    ASSERT_TRUE(context->save(&error));
}

void addSessionCookie()
{
    QNetworkCookie cookie("LOSessionID", "abc");
    cookie.setDomain("127.0.0.1");
    cookie.setPath("/");
    platform::HttpSession::shared().cookieStore()->insertCookie(cookie);
}

} // namespace

class Session : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Keys that tests wrote for users 41 and 42 are removed so they do not carry into the next
        // test.
        StateManager::credentialStore().remove("41");
        StateManager::credentialStore().remove("42");
        delegate.reset();
        // After the delegate is destroyed, deferred deletions are delivered, so objects it
        // released with deleteLater are gone before the temporary home is.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void launch()
    {
        delegate = std::make_unique<AppDelegate>();
        // The two steps a program start takes: construct the delegate, then
        // applicationDidFinishLaunching.
        delegate->applicationDidFinishLaunching();
    }

    TempHome home;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(Session, LaunchWithoutFlaggedUserShowsSignInAndEmptiesCookies)
{
    // The store is empty, so no user is flagged as signed in. The launch must show the sign-in
    // window, no library, and must empty the cookie planted here.
    addSessionCookie();
    launch();
    EXPECT_EQ(delegate->stateManager()->loggedInUser(), nullptr);
    ASSERT_NE(delegate->loginWindowController(), nullptr);
    EXPECT_TRUE(delegate->loginWindowController()->window()->isVisible());
    EXPECT_EQ(delegate->mainWindowWindowController(), nullptr);
    EXPECT_TRUE(platform::HttpSession::shared().cookieStore()->cookies().isEmpty());
}

TEST_F(Session, LaunchRestoresFlaggedUserWithKeyFromCredentialStore)
{
    // The row holds no key; "key-42" exists only in the credential store under "42", and the
    // launch must join the two. The cookie is kept, and the user's folder and its subfolders are
    // made under documents.
    seedStore(home.storeFile(), {{42, true, "Kari"}});
    ASSERT_TRUE(StateManager::credentialStore().write("42", "key-42"));
    addSessionCookie();
    launch();
    User* user = delegate->stateManager()->loggedInUser();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->dbid(), 42);
    EXPECT_EQ(user->apiAccessKey(), QString("key-42"));
    EXPECT_EQ(user->fullName(), QString("Kari"));
    ASSERT_NE(delegate->mainWindowWindowController(), nullptr);
    EXPECT_EQ(delegate->loginWindowController(), nullptr);
    EXPECT_FALSE(platform::HttpSession::shared().cookieStore()->cookies().isEmpty());
    for (const char* folder : {"42", "42/loi", "42/lof", "42/los"})
        EXPECT_TRUE(QDir(home.documents() + "/" + folder).exists()) << folder;
}

TEST_F(Session, WithTwoFlaggedRowsTheFirstFetchedIsRestored)
{
    // Both rows are flagged. The first one seeded, 41, becomes the signed-in user, and 42 keeps
    // its flag.
    seedStore(home.storeFile(), {{41, true, "First"}, {42, true, "Second"}});
    launch();
    ASSERT_NE(delegate->stateManager()->loggedInUser(), nullptr);
    EXPECT_EQ(delegate->stateManager()->loggedInUser()->dbid(), 41);
    auto* second = delegate->stateManager()->userWithID(42);
    EXPECT_TRUE(second->isLoggedIn());
}

TEST_F(Session, SignInCreatesOrReusesUserAndKeepsKeyOutOfStoreFile)
{
    launch();
    // The arguments are the user id, key, full name and e-mail.
    delegate->performLoginUserID(42, "secret-key-xyz", "Ola Nordmann", "ola@example.no");
    User* user = delegate->stateManager()->loggedInUser();
    ASSERT_NE(user, nullptr);
    EXPECT_TRUE(user->isLoggedIn());
    EXPECT_EQ(StateManager::credentialStore().read("42"), QString("secret-key-xyz"));
    // No pending changes means the sign-in has already been saved. Each file in documents whose
    // name starts with lomacdt is then searched for the key's bytes.
    EXPECT_EQ(delegate->managedObjectContext()->hasChanges(), false);
    for (const QString& name : QDir(home.documents()).entryList({"lomacdt*"}, QDir::Files))
        EXPECT_EQ(readAll(home.documents() + "/" + name).indexOf("secret-key-xyz"), -1) << name.toStdString();

    // A product and a sync time are given to the row before sign-out, to show that they survive a
    // sign-out and a second sign-in.
    auto* product = static_cast<Product*>(delegate->managedObjectContext()->insertNewObject(Product::entityName));
    product->setOwner(user);
    user->setLastSuccessfulSync(1234);
    // Sign-out clears the flag, empties the key in the row, removes the "42" entry from the
    // credential store and brings back the sign-in window.
    delegate->performLogout();
    EXPECT_EQ(delegate->stateManager()->loggedInUser(), nullptr);
    EXPECT_FALSE(user->isLoggedIn());
    EXPECT_EQ(user->apiAccessKey(), QString(""));
    EXPECT_EQ(StateManager::credentialStore().read("42"), std::nullopt);
    EXPECT_NE(delegate->loginWindowController(), nullptr);

    // Signing in again without name, e-mail or key reuses the row and what it holds.
    StateManager::credentialStore().write("42", "from-keyring");
    // With an empty key, the key is read from the credential store; the name and e-mail come from
    // the existing row.
    delegate->performLoginUserID(42, QString(), QString(), QString());
    User* again = delegate->stateManager()->loggedInUser();
    EXPECT_EQ(again, user);
    EXPECT_EQ(again->fullName(), QString("Ola Nordmann"));
    EXPECT_EQ(again->email(), QString("ola@example.no"));
    EXPECT_EQ(again->apiAccessKey(), QString("from-keyring"));
    EXPECT_EQ(again->products().size(), 1u);
    EXPECT_EQ(again->lastSuccessfulSync(), 1234);
}

TEST_F(Session, StateRulesRaiseTheirExceptions)
{
    launch();
    try {
        // Signing out with no user, or signing in while signed in, throws InvalidStateException
        // with these exact texts. FAIL is reached only if nothing is thrown.
        delegate->stateManager()->logout();
        FAIL();
    } catch (const InvalidStateException& e) {
        EXPECT_STREQ(e.what(), "Cannot logout when not logged in");
    }
    delegate->stateManager()->loginUserID(7, "k", QString(), QString());
    try {
        delegate->stateManager()->loginUserID(8, "k", QString(), QString());
        FAIL();
    } catch (const InvalidStateException& e) {
        EXPECT_STREQ(e.what(), "Cannot login when already logged in");
    }
    // User 7 is not among the IDs TearDown removes, so its key is removed here.
    StateManager::credentialStore().remove("7");
}

TEST_F(Session, UnusableStoreFileGivesOneAlertPerOperationAndIsNeverOverwritten)
{
    // Two cases: 1150 bytes of text (23 bytes repeated 50 times), and a valid store with an
    // unknown schema version. The empty array only marks the second case. Each case has its own
    // home.
    const QByteArray garbage = QByteArray("this is not a database\n").repeated(50);
    for (const QByteArray& bytes : {garbage, QByteArray()}) {
        TempHome caseHome;
        QByteArray content = bytes;
        if (content.isEmpty()) {
            // A store written by a newer program: a schema version this one does not know.
            seedStore(caseHome.storeFile(), {{42, true, "Future"}});
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(caseHome.storeFile().toUtf8().constData(), &db), SQLITE_OK);
            // The version is raised with sqlite directly, bypassing ObjectContext. The bytes are
            // read again afterwards, so the final comparison is made against the file with version
            // 99.
            ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
            content = readAll(caseHome.storeFile());
        } else {
            writeFile(caseHome.storeFile(), content);
        }
        AlertWatcher alerts;
        delegate = std::make_unique<AppDelegate>();
        delegate->applicationDidFinishLaunching();
        // Each of the three operations, launch, sign-in and save, gives exactly one alert. The
        // file's bytes are unchanged at the end.
        EXPECT_EQ(alerts.count(), 1);
        EXPECT_EQ(alerts.texts().value(0), QString("Handlingen kunne ikke fullføres. (LesoraErrorDomain-feil 101.)"));
        EXPECT_NE(delegate->loginWindowController(), nullptr);

        delegate->performLoginUserID(42, "k", QString(), QString());
        EXPECT_EQ(alerts.count(), 2);
        EXPECT_EQ(delegate->stateManager()->loggedInUser(), nullptr);
        EXPECT_NE(delegate->loginWindowController(), nullptr);

        delegate->saveData();
        EXPECT_EQ(alerts.count(), 3);
        EXPECT_EQ(readAll(caseHome.storeFile()), content);
        delegate.reset();
    }
}

TEST_F(Session, StoreOfEarlierVersionOpensWithItsRowsAndItsKeyMovesToCredentialStore)
{
    // At launch the user is restored with the key from the old column. The key is copied to the
    // credential store and no longer appears in the file's bytes.
    seedVersionOneStore(home.storeFile());
    launch();
    User* user = delegate->stateManager()->loggedInUser();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->fullName(), QString("Gammel"));
    EXPECT_EQ(user->apiAccessKey(), QString("old-clear-key"));
    EXPECT_EQ(StateManager::credentialStore().read("42"), QString("old-clear-key"));
    EXPECT_EQ(readAll(home.storeFile()).indexOf("old-clear-key"), -1);
}

TEST_F(Session, TerminationSavesAndRepliesTerminateNowEvenWhenSaveFails)
{
    launch();
    delegate->performLoginUserID(42, "k", QString(), QString());
    delegate->stateManager()->loggedInUser()->setFullName("Endret");
    EXPECT_EQ(delegate->applicationShouldTerminate(), AppDelegate::TerminateReply::TerminateNow);
    EXPECT_FALSE(delegate->managedObjectContext()->hasChanges());

    // From here on the store refuses changes to User rows. Termination still answers TerminateNow
    // after a single alert, and the change stays unsaved.
    refuseChangesTo(home.storeFile(), User::entityName);
    delegate->stateManager()->loggedInUser()->setFullName("Igjen");
    AlertWatcher alerts;
    EXPECT_EQ(delegate->applicationShouldTerminate(), AppDelegate::TerminateReply::TerminateNow);
    EXPECT_EQ(alerts.count(), 1);
    EXPECT_TRUE(delegate->managedObjectContext()->hasChanges());
}

TEST_F(Session, AFailedSaveIsPresentedInNorwegianWithTheStoresOwnTextAsDetail)
{
    launch();
    delegate->performLoginUserID(42, "k", QString(), QString());
    refuseChangesTo(home.storeFile(), User::entityName);
    delegate->stateManager()->loggedInUser()->setFullName("Endret");
    AlertWatcher alerts;
    delegate->saveData();
    ASSERT_EQ(alerts.count(), 1);
    EXPECT_EQ(alerts.texts().front(),
        QStringLiteral("Endringene kunne ikke lagres.\nKontroller at det er ledig plass på disken."));
    // The detail starts with the store's error domain and carries the store's own text, "refused".
    EXPECT_TRUE(alerts.details().front().startsWith("platform.ObjectStore-feil "))
        << alerts.details().front().toStdString();
    EXPECT_TRUE(alerts.details().front().contains("refused")) << alerts.details().front().toStdString();
    EXPECT_TRUE(delegate->managedObjectContext()->hasChanges());
}

TEST_F(Session, AFailedSaveIsTriedAgainLaterWithItsChangesAndToldOfOnce)
{
    launch();
    delegate->performLoginUserID(42, "k", QString(), QString());
    refuseChangesTo(home.storeFile(), User::entityName);
    delegate->stateManager()->loggedInUser()->setFullName("Endret");
    AlertWatcher alerts;
    const auto toldOfFailedSaves
        = [&] { return alerts.texts().filter(QStringLiteral("Endringene kunne ikke lagres.")).size(); };
    // The scheduler tries again by itself. After at least two failures only one alert has been
    // given. Once changes are allowed, the next try saves, resets failures to 0, gives no new
    // alert and writes "Endret" to the file.
    delegate->scheduleSave();
    // Tried, and tried again after a pause, with nothing else to prompt it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return delegate->saveScheduler()->failures() >= 2; }, 10000));
    EXPECT_EQ(toldOfFailedSaves(), 1);
    EXPECT_TRUE(delegate->managedObjectContext()->hasChanges());

    // The disk has room again: the next try writes the change.
    stopRefusingChanges(home.storeFile());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !delegate->managedObjectContext()->hasChanges(); }, 20000));
    EXPECT_EQ(delegate->saveScheduler()->failures(), 0);
    EXPECT_EQ(toldOfFailedSaves(), 1);
    EXPECT_TRUE(readAll(home.storeFile()).contains("Endret"));
}

TEST_F(Session, ARestoredUserWithoutAKeySendsTheKeyParameterEmpty)
{
    // The credential store holds no key for 42. The restored key is empty but not null, and a
    // request built now sends x_api_access_key empty and x_user_id "42".
    seedStore(home.storeFile(), { { 42, true, "Kari" } });
    StateManager::credentialStore().remove("42");
    launch();
    User* user = delegate->stateManager()->loggedInUser();
    ASSERT_NE(user, nullptr);
    EXPECT_FALSE(user->apiAccessKey().isNull());
    EXPECT_TRUE(user->apiAccessKey().isEmpty());
    const auto request = std::make_shared<XMLServerRequest>(QStringLiteral("probe"));
    const auto& parameters = request->requestParameters();
    ASSERT_TRUE(parameters.contains("x_api_access_key"));
    EXPECT_EQ(parameters.value("x_api_access_key"), QString(""));
    EXPECT_EQ(parameters.value("x_user_id"), QString("42"));
}

// Runs as the child of the test below, in its HOME, with no Secret Service to reach: the key of the
// old store file stays in the user's row, and the sign-out must take it out.
TEST(DISABLED_SessionWithoutCredentialStore, RestoresWithTheKeyOfTheRowAndSignsOut)
{
    // The RunningStandin answers the program's requests and records them, so the sign-out request
    // and its form values can be checked.
    RunningStandin standin;
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    User* user = delegate.stateManager()->loggedInUser();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->apiAccessKey(), QString("old-clear-key"));
    EXPECT_EQ(user->legacyApiAccessKey(), QString("old-clear-key"));
    delegate.performLogout();
    // The sign-out empties the key kept in the row and saves that at once.
    EXPECT_TRUE(user->legacyApiAccessKey().isEmpty());
    EXPECT_FALSE(delegate.managedObjectContext()->hasChanges());
    // The sign-out request carries the key, so that the service can end it.
    const QString logoutPath = QStringLiteral("/macapp/xml/logout");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !standin->requestsTo(logoutPath).empty(); }, 20000));
    EXPECT_EQ(standin->requestsTo(logoutPath)[0].formValue("x_api_access_key"), QString("old-clear-key"));
}

TEST_F(Session, SignOutRemovesAKeyThatAnOldStoreFileKeptInTheUsersRow)
{
    seedVersionOneStore(home.storeFile());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The session bus address points to a socket path that does not exist, so the child cannot
    // reach a credential store. The child must exit with code 0 and report exactly one passed
    // test. After that, the key's bytes must be gone from the store file.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
        { "--gtest_filter=DISABLED_SessionWithoutCredentialStore.*", "--gtest_also_run_disabled_tests" });
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
    ASSERT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    EXPECT_EQ(readAll(home.storeFile()).indexOf("old-clear-key"), -1);
}
