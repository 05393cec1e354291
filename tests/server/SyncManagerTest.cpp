// One synchronisation at a time against the stand-in: what is sent, what is announced, and how each
// kind of answer ends it.
#include "app/AppDelegate.h"
#include "app/Common.h"
#include "app/StateManager.h"
#include "model/Book.h"
#include "model/Product.h"
#include "model/User.h"
#include "platform/Settings.h"
#include "platform/store/ObjectContext.h"
#include "server/SyncManager.h"
#include "server/SyncXMLRequest.h"
#include "tests/server/SyncFixture.h"
#include "tools/standin/SampleLibrary.h"

#include <QTest>

#include <map>
#include <set>

using standin::Answer;

// Test fixture built on SyncFixture, adding the notification sequence expected from a
// synchronisation that reports no update.
class SyncManagerTest : public SyncFixture
{
protected:
    // The two notification names, in order, that heardNames() yields when a synchronisation ends
    // without an update notice between them.
    const QStringList startedAndFinished { notifSyncStarted, notifSyncFinished };
};

// The first synchronisation sends last_sync 0, an empty has_product_ids and user id 42. The second
// sends the time the first recorded and the ids of products 5 and 7 merged from the first answer.
TEST_F(SyncManagerTest, RequestTellsWhenTheUserLastSynchronisedAndWhatTheUserHolds)
{
    answerWith(R"(success="1")", R"(<products><product id="5" type="1"/><product id="7" type="1"/></products>)");
    ASSERT_TRUE(synchronise());
    auto sent = standin->requestsTo(syncPath);
    ASSERT_EQ(sent.size(), 1u);
    // The fixture's user has no recorded synchronisation yet, so the request carries 0.
    EXPECT_EQ(sent[0].formValue("last_sync"), QString("0"));
    // A user without products sends the parameter, empty.
    EXPECT_EQ(sent[0].formValue("has_product_ids"), QString(""));
    EXPECT_EQ(sent[0].formValue("x_user_id"), QString("42"));

    // The recorded time must lie inside the window that synchronise() measured, which shows it was
    // set during this synchronisation.
    const qint32 recorded = user()->lastSuccessfulSync();
    EXPECT_GE(recorded, syncStartedAt);
    EXPECT_LE(recorded, syncEndedAt);
    ASSERT_TRUE(synchronise());
    sent = standin->requestsTo(syncPath);
    ASSERT_EQ(sent.size(), 2u);
    // The second request sends back exactly the time the first one recorded.
    EXPECT_EQ(sent[1].formValue("last_sync"), QString::number(recorded));
    // The ids are compared as a set because this test does not fix the order in which they are
    // joined. An absent parameter becomes a null string, which splits into one empty item, so the
    // set comparison fails instead of crashing.
    const QStringList ids = sent[1].formValue("has_product_ids").value_or(QString()).split(QLatin1Char(','));
    EXPECT_EQ(std::set<QString>(ids.begin(), ids.end()), (std::set<QString> { "5", "7" }));
}

// Only updateavailable set to exactly "1" announces an update. mostrecentappversion is read as
// given, and is empty but not null when it is missing or empty.
TEST_F(SyncManagerTest, MergedAnswerAnnouncesStartEndAndOnlyAnExactUpdateFlag)
{
    const struct {
        const char* rootAttributes;
        bool update;
        const char* version;
    } cases[] = {
        { R"(success="1")", false, "" },
        { R"(success="1" updateavailable="1" mostrecentappversion="2.0.1")", true, "2.0.1" },
        { R"(updateavailable="true" mostrecentappversion="")", false, "" },
        { R"(updateavailable=" 1")", false, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rootAttributes);
        // The fixture keeps one app across the cases, so the notifications are cleared for each
        // case.
        heard.clear();
        answerWith(QString::fromUtf8(c.rootAttributes), QStringLiteral("<products/>"));
        ASSERT_TRUE(synchronise());
        const QStringList expected = c.update
            ? QStringList { notifSyncStarted, notifAppUpdateIsAvailable, notifSyncFinished }
            : startedAndFinished;
        EXPECT_EQ(heardNames(), expected);
        // Each recorded notification carries the syncing state: true when the start is announced
        // and false by the time the end is announced.
        EXPECT_TRUE(heard.front().syncing);
        EXPECT_FALSE(heard.back().syncing);
        EXPECT_FALSE(syncManager().isSyncingAtTheMoment());
        EXPECT_EQ(syncManager().syncRequest()->updateAvailable(), c.update);
        EXPECT_EQ(syncManager().syncRequest()->getMostRecentAppVersion(), QString(c.version));
        // A missing version attribute must still yield an empty string, not a null one.
        EXPECT_FALSE(syncManager().syncRequest()->getMostRecentAppVersion().isNull());
        // None of these answers asks for a sign-out, so the user stays signed in.
        EXPECT_NE(user(), nullptr);
    }
}

// forcelogout signs the user out before the end is announced, merges neither product, and
// suppresses the update notice that updateavailable="1" would otherwise bring.
TEST_F(SyncManagerTest, ForcedSignOutComesBeforeTheEndAndMergesNothing)
{
    // The baseline is stored first so the comparisons after the synchronisation can show that
    // nothing was merged.
    holdBaseline();
    answerWith(R"(success="1" forcelogout="1" updateavailable="1")",
        R"(<products><product id="1" type="1" title="Ny"/><product id="5" type="1"/></products>)");
    ASSERT_TRUE(synchronise());

    EXPECT_EQ(heardNames(), startedAndFinished);
    // The finishing notification already sees the user signed out, so the sign-out completes
    // before the finish is announced.
    EXPECT_FALSE(heard.back().signedIn);
    EXPECT_EQ(app->appDelegate().stateManager()->loggedInUser(), nullptr);
    EXPECT_NE(app->appDelegate().loginWindowController(), nullptr);
    // The logout request goes out asynchronously, so the test waits up to ten seconds for exactly
    // one to reach standin.
    EXPECT_TRUE(QTest::qWaitFor([&] { return standin->requestsTo("/macapp/xml/logout").size() == 1; }, 10000));
    EXPECT_EQ(standin->requestsTo("/macapp/xml/logout").front().formValue("x_user_id"), QString("42"));
    EXPECT_EQ(storedLibrary(), QString::fromUtf8(baselineLibrary));
    // An unchanged store file and no pending changes together show that products 1 and 5 were
    // neither saved nor left staged.
    EXPECT_FALSE(app->appDelegate().managedObjectContext()->hasChanges());
}

TEST_F(SyncManagerTest, UnknownAccessKeyIsSignedOutByTheService)
{
    // The stand-in issued no key to this user: it refuses and demands the sign-out.
    holdBaseline();
    // No answer is scripted here, so standin's own reply to the unissued key decides the outcome.
    ASSERT_TRUE(synchronise());
    EXPECT_EQ(heardNames(), startedAndFinished);
    EXPECT_FALSE(heard.back().signedIn);
    EXPECT_EQ(storedLibrary(), QString::fromUtf8(baselineLibrary));
}

TEST_F(SyncManagerTest, FailuresAndUnreadableAnswersOnlyEndTheSynchronisation)
{
    holdBaseline();
    // If these flags were read they would sign the user out and announce an update. Because every
    // case expects only start and finish with the user still signed in, each answer must be
    // discarded as a whole.
    const QByteArray flags = R"(<response success="1" forcelogout="1" updateavailable="1">)";
    const QByteArray products = R"(<products><product id="5" type="1" title="Ny"/></products>)";
    const struct {
        const char* name;
        Answer answer;
    } cases[] = {
        { "status 500", Answer::withStatus(500) },
        { "status 404 with a readable body", Answer { 404, "text/xml", flags + products + "</response>", {} } },
        { "status 200 with an empty body", Answer::xml(QByteArray()) },
        { "not XML", Answer::xml("products: 5") },
        { "truncated", Answer::xml(flags + products.left(40)) },
        { "not UTF-8",
            Answer::xml(flags + "<products><product id=\"5\" type=\"1\" title=\"\xe6\"/></products></response>") },
        { "a document type",
            Answer::xml("<!DOCTYPE response [<!ENTITY e \"x\">]>" + flags + products + "</response>") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        // script() sets the complete answer, status and body included, instead of wrapping
        // attributes and body the way answerWith() does.
        standin->script(syncPath, c.answer);
        ASSERT_TRUE(synchronise());
        EXPECT_EQ(heardNames(), startedAndFinished);
        EXPECT_NE(user(), nullptr);
        EXPECT_FALSE(app->appDelegate().managedObjectContext()->hasChanges());
        EXPECT_EQ(storedLibrary(), QString::fromUtf8(baselineLibrary));
    }
}

TEST_F(SyncManagerTest, RefusedConnectionOnlyEndsTheSynchronisation)
{
    holdBaseline();
    const platform::Settings previous = platform::Settings::current();
    platform::Settings closed = previous;
    // Port 1 on the loopback address makes the connection fail locally.
    closed.serverBaseUrl = QStringLiteral("http://127.0.0.1:1");
    platform::Settings::replace(closed);
    // The result is kept and the settings are restored before any assertion, so a failing ASSERT
    // cannot leave later tests pointed at the closed address.
    const bool ended = synchronise();
    platform::Settings::replace(previous);
    ASSERT_TRUE(ended);
    EXPECT_EQ(heardNames(), startedAndFinished);
    EXPECT_EQ(storedLibrary(), QString::fromUtf8(baselineLibrary));
}

// With a file URL as the base the request cannot start, and both notifications must already have
// been sent when performSync() returns.
TEST_F(SyncManagerTest, RequestThatCannotStartEndsBeforePerformSyncReturns)
{
    const platform::Settings previous = platform::Settings::current();
    platform::Settings unusable = previous;
    unusable.serverBaseUrl = QStringLiteral("file:///tmp");
    platform::Settings::replace(unusable);
    // This is called without waiting, so anything announced later than the return would be missed
    // by the checks below.
    syncManager().performSync();
    platform::Settings::replace(previous);
    EXPECT_EQ(heardNames(), startedAndFinished);
    EXPECT_FALSE(syncManager().isSyncingAtTheMoment());
    // An aborted start records no synchronisation time.
    EXPECT_EQ(user()->lastSuccessfulSync(), 0);
}

TEST_F(SyncManagerTest, SecondPerformSyncDuringOneDoesNothing)
{
    answerWith(R"(success="1")", R"(<products><product id="5" type="1"/></products>)");
    // hold() makes standin keep the request unanswered until release(), so the synchronisation
    // stays in progress.
    standin->hold(syncPath);
    syncManager().performSync();
    ASSERT_TRUE(QTest::qWaitFor([&] { return standin->heldCount(syncPath) == 1; }, 10000));
    const auto request = syncManager().syncRequest();

    // The second call neither announces a start, nor sends a request, nor replaces the request
    // object.
    syncManager().performSync();
    EXPECT_EQ(heardNames(), QStringList { notifSyncStarted });
    EXPECT_TRUE(syncManager().isSyncingAtTheMoment());
    EXPECT_EQ(syncManager().syncRequest(), request);

    standin->release(syncPath);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !syncManager().isSyncingAtTheMoment(); }, 10000));
    EXPECT_EQ(heardNames(), startedAndFinished);
    // Only one request reached standin, and product 5 comes from its answer.
    EXPECT_EQ(standin->requestsTo(syncPath).size(), 1u);
    EXPECT_NE(heldProduct(5), nullptr);
}

// A sign-out while the answer is pending stops the merge, but the update notice in that answer is
// still announced before the finish.
TEST_F(SyncManagerTest, AnswerAfterSignOutMergesNothingButAnnouncesTheUpdate)
{
    holdBaseline();
    answerWith(R"(success="1" updateavailable="1")", R"(<products><product id="1" type="1" title="Ny"/></products>)");
    standin->hold(syncPath);
    syncManager().performSync();
    ASSERT_TRUE(QTest::qWaitFor([&] { return standin->heldCount(syncPath) == 1; }, 10000));
    // The sign-out happens while standin holds the request, so the answer arrives after it.
    app->appDelegate().performLogout();
    standin->release(syncPath);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !syncManager().isSyncingAtTheMoment(); }, 10000));

    EXPECT_EQ(heardNames(), (QStringList { notifSyncStarted, notifAppUpdateIsAvailable, notifSyncFinished }));
    EXPECT_EQ(storedLibrary(), QString::fromUtf8(baselineLibrary));
}

// 2000 products, each with a 10000-character description, come to roughly 20.2 million characters,
// above ServerRequest::maximumAnswerSize. The synchronisation answer must still be read whole.
TEST_F(SyncManagerTest, LibraryLargerThanAnyOtherAnswerArrivesWhole)
{
    // Long descriptions make a modest library larger than the answers of other actions may be and than
    // the XML reader takes by default; the repeated text compresses far more in transfer than XML does.
    const QString description(10000, QLatin1Char('x'));
    QString body = QStringLiteral("<products>");
    for (int p = 1; p <= 2000; ++p) {
        body += QStringLiteral(
            R"(<product id="%1" type="1"><book id="%1"><textdescription>%2</textdescription></book></product>)")
                    .arg(p)
                    .arg(description);
    }
    body += QStringLiteral("</products>");
    // If the limit were ever raised past the body size, the test would stop here instead of
    // passing without testing anything.
    ASSERT_GT(body.size(), ServerRequest::maximumAnswerSize);
    answerWith(R"(success="1")", body);
    ASSERT_TRUE(synchronise());
    EXPECT_EQ(heardNames(), startedAndFinished);
    EXPECT_EQ(user()->products().size(), 2000u);
    EXPECT_GE(user()->lastSuccessfulSync(), syncStartedAt);
}

TEST_F(SyncManagerTest, SampleLibraryArrivesWholeAndStaysWholeOnTheNextSynchronisation)
{
    using standin::SampleLibrary;
    // The fixture's app is destroyed before the demo user's app is built, so only one exists at a
    // time.
    app.reset();
    app = std::make_unique<SignedInApp>(
        SampleLibrary::demoUserId, standin->accounts().issueKey(SampleLibrary::demoUserId));
    std::map<qint32, std::set<qint32>> offered;
    for (const auto& product : standin->catalog().products()) {
        // Only type 1 products are expected, matching SyncMerge, where other types create nothing.
        if (product.type != 1)
            continue;
        for (const auto& book : product.books)
            offered[product.id].insert(book.id);
        // This makes a product without books still appear, with an empty set.
        offered[product.id];
    }
    ASSERT_FALSE(offered.empty());

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(synchronise());
        ASSERT_NE(user(), nullptr);
        std::map<qint32, std::set<qint32>> held;
        for (const Product* product : user()->products()) {
            // A product held twice after either round would be caught here.
            EXPECT_FALSE(held.count(product->dbid())) << product->dbid();
            for (const Book* book : product->books())
                held[product->dbid()].insert(book->dbid());
            held[product->dbid()];
        }
        EXPECT_EQ(held, offered);
    }
    // The last request lists every held product: with three products, for example, "a,b,c"
    // contains two commas.
    EXPECT_EQ(
        standin->requestsTo(syncPath).back().formValue("has_product_ids").value_or(QString()).count(QLatin1Char(',')),
        qsizetype(offered.size()) - 1);
}
