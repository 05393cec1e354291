// A synchronisation whose process dies between the answer and the save, or in the middle of the save,
// leaves a store that opens with the previous library; one that dies after the save, the new library.
// The dying program is this test executable, run again as a child with a kill point.
#include "app/AppDelegate.h"
#include "app/StateManager.h"
#include "model/Annotation.h"
#include "model/Book.h"
#include "model/LOMacApp.h"
#include "model/Product.h"
#include "model/User.h"
#include "platform/store/ObjectContext.h"
#include "server/SyncManager.h"
#include "tests/server/StoredLibrary.h"
#include "tests/support/RunningStandin.h"
#include "tests/support/StoreFile.h"
#include "tests/support/StoreWriteKiller.h"
#include "tests/support/TempHome.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace
{

constexpr qint32 userID = 42;
constexpr int heldCount = 1000;
constexpr int answeredCount = 1100;
const char* const killPointVariable = "LESORA_SYNC_KILL_POINT";

qint32 now()
{
    return static_cast<qint32>(QDateTime::currentSecsSinceEpoch());
}

// The library that an earlier run left: products with three books each, annotations on some books.
void seedPreviousLibrary(const QString& storeFile)
{
    platform::Error error;
    auto context = platform::ObjectContext::open(storeFile, LOMacAppModel(), &error);
    ASSERT_TRUE(context) << error.message.toStdString();
    auto* user = insertNewObjectWithEmptyStrings<User>(context.get());
    user->setDbid(userID);
    user->setIsLoggedIn(true);
    for (int p = 1; p <= heldCount; ++p) {
        auto* product = static_cast<Product*>(context->insertNewObject(Product::entityName));
        product->setDbid(p);
        product->setType(1);
        product->setTitle(QStringLiteral("Gammel %1").arg(p));
        product->setLastUsed(1000 + p);
        product->setOwner(user);
        for (int b = 0; b < 3; ++b) {
            auto* book = insertNewObjectWithEmptyStrings<Book>(context.get());
            book->setDbid(p * 10 + b);
            book->setTitle(QStringLiteral("Gammel bok %1").arg(p * 10 + b));
            book->setCurrentPage(b + 2);
            book->setDownloaded(b == 0);
            book->setParentProduct(product);
        }
        if (p % 50 == 0) {
            auto* annotation = insertNewObjectWithEmptyStrings<Annotation>(context.get());
            annotation->setParentBookID(p * 10);
            annotation->setPageNumber(3);
            annotation->setOwner(user);
        }
    }
    ASSERT_TRUE(context->save(&error)) << error.message.toStdString();
}

// Every held product again under a new title with one book less, and some new ones.
QByteArray replacementAnswer()
{
    QByteArray out = R"(<?xml version="1.0" encoding="UTF-8"?><response success="1"><products>)";
    for (int p = 1; p <= answeredCount; ++p) {
        out += QStringLiteral(R"(<product id="%1" type="1" title="Ny %1">)").arg(p).toUtf8();
        for (int b = 0; b < 2; ++b)
            out += QStringLiteral(R"(<book id="%1"><title>Ny bok %1</title><language>nb</language></book>)")
                       .arg(p * 10 + b)
                       .toUtf8();
        out += "</product>";
    }
    return out + "</products></response>";
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The application delegate of the child: dies at its kill point during the synchronisation's save.
class DyingAppDelegate : public AppDelegate
{
public:
    explicit DyingAppDelegate(QByteArray killPoint)
        : m_killPoint(std::move(killPoint))
    {
    }

    void saveData() override
    {
        if (!syncManager() || !syncManager()->isSyncingAtTheMoment()) {
            AppDelegate::saveData();
            return;
        }
        const QList<QByteArray> point = m_killPoint.split(':');
        if (point[0] == "before-save")
            std::raise(SIGKILL);
        if (point[0] == "journal-write" || point[0] == "store-write")
            StoreWriteKiller::arm(
                point[0] == "journal-write" ? StoreWriteKiller::Target::Journal : StoreWriteKiller::Target::Store,
                point.value(1).toInt());
        AppDelegate::saveData();
        if (point[0] == "after-save")
            std::raise(SIGKILL);
    }

private:
    QByteArray m_killPoint;
};

} // namespace

// Runs only in the child that SyncKilled starts: the signed-in user's application synchronises until
// its kill point ends the process.
TEST(DISABLED_SyncKilledChild, SynchronisesUntilKilled)
{
    const QByteArray killPoint = qgetenv(killPointVariable);
    ASSERT_FALSE(killPoint.isEmpty());
    StoreWriteKiller::install();
    RunningStandin standin;
    standin->script(QStringLiteral("/macapp/xml/sync"), standin::Answer::xml(replacementAnswer()));
    DyingAppDelegate app(killPoint);
    app.applicationDidFinishLaunching();
    ASSERT_NE(app.stateManager()->loggedInUser(), nullptr);
    if (!app.syncManager()->isSyncingAtTheMoment())
        app.syncManager()->performSync();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !app.syncManager()->isSyncingAtTheMoment(); }, 60000));
    ADD_FAILURE() << "the synchronisation ended without reaching its kill point " << killPoint.constData();
}

TEST(SyncKilled, StoreOpensWithThePreviousLibraryOrTheWholeNewOne)
{
    const struct {
        const char* killPoint;
        bool journalLeft; // the save had begun
        bool fileTouched; // and had begun to rewrite the store file
        bool saved;
    } cases[] = {
        { "before-save", false, false, false }, // merged in memory, nothing written yet
        { "journal-write:1", true, false, false }, // dies as the save starts
        { "journal-write:40", true, false, false }, // dies while the old pages are being kept aside
        { "store-write:1", true, false, false }, // the old pages are kept aside, the file not yet touched
        { "store-write:60", true, true, false }, // dies with the file half rewritten
        { "after-save", false, true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.killPoint);
        TempHome home;
        seedPreviousLibrary(home.storeFile());
        const QString previous = storedLibrary(home.storeFile(), userID, 0, 0);
        const QByteArray previousBytes = contentsOf(home.storeFile());

        const qint32 started = now();
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(killPointVariable), QString::fromLatin1(c.killPoint));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
            { "--gtest_filter=DISABLED_SyncKilledChild.*", "--gtest_also_run_disabled_tests" });
        ASSERT_TRUE(child.waitForFinished(120000));
        const qint32 ended = now();
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAll().toStdString();
        EXPECT_EQ(QFile::exists(home.storeFile() + "-journal"), c.journalLeft);
        EXPECT_EQ(contentsOf(home.storeFile()) != previousBytes, c.fileTouched);

        // Opening the store is what puts back the pages that a save cut short.
        const QString after = storedLibrary(home.storeFile(), userID, started, ended);
        EXPECT_EQ(store_file::integrityCheck(home.storeFile()), QString("ok"));
        if (!c.saved) {
            EXPECT_TRUE(after == previous) << after.left(400).toStdString();
            continue;
        }
        EXPECT_TRUE(after.startsWith(QStringLiteral("synced now\nP1 \"Ny 1\""))) << after.left(400).toStdString();
        EXPECT_EQ(after.count(QStringLiteral("\nP")), answeredCount);
        EXPECT_EQ(after.count(QStringLiteral("\n  B")), 2 * answeredCount);
        EXPECT_EQ(after.count(QStringLiteral("annotation ")), heldCount / 50);
    }
}
