#include "app/AppDelegate.h"
#include "app/Common.h"
#include "app/FileManager.h"
#include "app/StateManager.h"
#include "model/Product.h"
#include "platform/NotificationCenter.h"
#include "platform/net/HttpSession.h"
#include "platform/store/ObjectContext.h"
#include "server/ProductImageServerRequest.h"
#include "tests/support/RunningStandin.h"
#include "tests/support/SignedInApp.h"
#include "tools/standin/SampleLibrary.h"

#include <QBuffer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <gtest/gtest.h>

using standin::Answer;
using standin::SampleLibrary;

namespace
{

// Encodes a solid-colour image of the given size as PNG bytes, so a test can write a cover and
// later compare the file's bytes with it.
QByteArray png(int width, int height, Qt::GlobalColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Gives an empty array when the file cannot be opened, so a missing cover compares unequal to any
// real image bytes.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed open ends only this helper, not the calling test, since ASSERT_TRUE returns from the
// function it sits in.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class CoverImages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each announcement carries the product as its object; the cast lets tests compare it with
        // the pointer addProduct returned.
        platform::NotificationCenter::defaultCenter().addObserver(notifProductImageDidBecomeAvailable, &observer,
            [this](const void* object) { announced.push_back(static_cast<const Product*>(object)); });
        // The observer is the connection's context, so Qt drops this connection when the fixture
        // is destroyed and later transfers no longer touch its members.
        QObject::connect(platform::HttpSession::shared().networkAccessManager(), &QNetworkAccessManager::finished,
            &observer, [this](QNetworkReply* reply) { transfers.append(reply->url().path()); });
    }

    // Inserts a product row with the given dbid, owned by the signed-in user; the cover path and
    // the tried-id record both key on this id.
    Product* addProduct(qint32 id)
    {
        auto* product = static_cast<Product*>(context()->insertNewObject(Product::entityName));
        product->setDbid(id);
        product->setType(1);
        product->setOwner(app.user());
        return product;
    }

    platform::ObjectContext* context() { return app.appDelegate().managedObjectContext(); }
    FileManager& files() { return *app.appDelegate().fileManager(); }
    QString coverPath(qint32 id) const
    {
        // The 1001 segment is the demo user's id, so id 101 maps to documents +
        // "/1001/loi/lop_101_hi", the file for the "hi" cover.
        return app.home().documents() + QStringLiteral("/1001/loi/lop_%1_hi").arg(id);
    }
    QByteArray sampleCover(int productId) { return standin->catalog().product(productId)->cover; }

    // Waits up to ten seconds for the access manager to report a finished transfer with this URL
    // path.
    bool waitForTransfer(const QString& path)
    {
        return QTest::qWaitFor([&] { return transfers.contains(path); }, 10000);
    }

    RunningStandin standin;
    SignedInApp app { SampleLibrary::demoUserId, standin->accounts().issueKey(SampleLibrary::demoUserId) };
    QObject observer;
    std::vector<const Product*> announced;
    QStringList transfers;
    // Loaded from the Qt resource; tests compare returned images against it to tell the fallback
    // from a real cover.
    const QImage fallback { QStringLiteral(":/images/bookFallback") };
};

TEST_F(CoverImages, TheFirstAskGivesTheFallbackAndFetchesTheCoverOnce)
{
    // A null fallback would make every comparison with it meaningless, so the test stops here if
    // the resource failed to load.
    ASSERT_FALSE(fallback.isNull());
    Product* product = addProduct(101);
    EXPECT_EQ(files().productImage(product, "hi", 1.0), fallback);
    // A second ask before the answer arrives still gives the fallback and must not start a second
    // request.
    EXPECT_EQ(files().productImage(product, "hi", 1.0), fallback);
    EXPECT_EQ(files().productImageRequests().size(), 1u);
    EXPECT_TRUE(files().alreadyTriedProductID(101));

    // The announcement comes only after both the address and the image have arrived, so the checks
    // below wait for it first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !announced.empty(); }, 10000));
    // Handles any further queued events so that a second announcement for the same product would
    // show up in the comparison below.
    QCoreApplication::processEvents();
    EXPECT_EQ(announced, std::vector<const Product*> { product });
    const auto asked = standin->requestsTo("/macapp/file/product_image");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].formValue("product_id"), QString("101"));
    EXPECT_EQ(asked[0].formValue("resolution"), QString("hi"));
    EXPECT_EQ(standin->requestsTo("/files/covers/101.png").size(), 1u);
    EXPECT_EQ(readFile(coverPath(101)), sampleCover(101));
    EXPECT_EQ(files().productImageRequests().front()->status(), ServerRequest::Finished);

    const QImage cover = QImage::fromData(sampleCover(101));
    // Once the file exists, the same call decodes it instead of returning the fallback, and starts
    // no new request.
    EXPECT_EQ(files().productImage(product, "hi", 1.0), cover);
    // The scale applies to both sides: a 200 by 300 cover asked for at 0.5 comes back 100 by 150.
    EXPECT_EQ(files().productImage(product, "hi", 0.5).size(), cover.size() * 0.5);
    EXPECT_EQ(files().productImageRequests().size(), 1u);
}

TEST_F(CoverImages, AWrittenCoverIsAnnouncedAfterTheCallAndNeverReplaced)
{
    Product* product = addProduct(77);
    const QByteArray first = png(4, 6, Qt::red);
    // The announcement is posted through the event loop, not inside writeData, so nothing is
    // recorded until events are processed.
    files().writeData(first, product);
    EXPECT_TRUE(announced.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(announced.size(), 1u);
    EXPECT_EQ(readFile(coverPath(77)), first);

    // A second write for the same product is announced again but leaves the first bytes on disk.
    files().writeData(png(8, 8, Qt::blue), product);
    QCoreApplication::processEvents();
    EXPECT_EQ(announced.size(), 2u);
    EXPECT_EQ(readFile(coverPath(77)), first);
}

TEST_F(CoverImages, FailuresWriteNothingAnnounceNothingAndAreNotRetriedInTheRun)
{
    struct Case {
        const char* name;
        std::optional<Answer> address; // none: an address of the stand-in whose answer is `image`
        std::optional<Answer> image;
    };
    const std::vector<Case> cases {
        { "address 404", Answer::withStatus(404), std::nullopt },
        { "address without url", Answer::xml("<r success=\"1\"/>"), std::nullopt },
        { "file address", Answer::xml("<r success=\"1\"><url>file:///etc/hostname</url></r>"), std::nullopt },
        { "image 404", std::nullopt, Answer::text(404, "borte") },
        { "image 500 with an image", std::nullopt, Answer { 500, "image/png", png(2, 2, Qt::red), {} } },
        { "not an image", std::nullopt, Answer::file("image/png", "GIF89a but not really") },
    };
    // The increment runs before each case, so the cases use ids 301 to 306 and none is already
    // marked as tried by an earlier case.
    qint32 id = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        const QString imagePath = QStringLiteral("/covers/%1.png").arg(id);
        standin->script("/macapp/file/product_image",
            c.address.value_or(
                Answer::xml(QStringLiteral("<r><url>%1%2</url></r>").arg(standin->baseUrl(), imagePath).toUtf8())));
        if (c.image)
            standin->script(imagePath, *c.image);
        Product* product = addProduct(id);
        EXPECT_EQ(files().productImage(product, "hi", 1.0), fallback);
        // The request just started for this product is the last in the list.
        const auto request = files().productImageRequests().back();
        // When an image is scripted, the run ends with its transfer; otherwise only the address
        // request runs, and leaving Loading marks its end.
        if (c.image)
            ASSERT_TRUE(waitForTransfer(imagePath));
        else
            ASSERT_TRUE(QTest::qWaitFor([&] { return request->status() != ServerRequest::Loading; }, 10000));
        // Lets any queued write or announcement run before checking that none happened.
        QCoreApplication::processEvents();
        // Only a 404 on the address itself fails the request; a missing url, a file address or a
        // bad image still ends Finished, so "image 500 with an image" expects Finished.
        EXPECT_EQ(
            request->status(), c.address && c.address->status == 404 ? ServerRequest::Failed : ServerRequest::Finished);
        EXPECT_FALSE(QFile::exists(coverPath(id)));
        EXPECT_TRUE(announced.empty());
        // Asking again for a failed id must return the fallback and leave the number of requests
        // unchanged.
        const size_t started = files().productImageRequests().size();
        EXPECT_EQ(files().productImage(product, "hi", 1.0), fallback);
        EXPECT_EQ(files().productImageRequests().size(), started);
    }
}

TEST_F(CoverImages, ACoverFileThatIsNoImageCountsAsAbsentAndIsReplaced)
{
    Product* product = addProduct(101);
    // A file that is present but does not decode counts as no cover: the call gives the fallback,
    // and the fetched image overwrites the file.
    writeFile(coverPath(101), "<html>not a cover</html>");
    EXPECT_EQ(files().productImage(product, "hi", 1.0), fallback);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !announced.empty(); }, 10000));
    EXPECT_EQ(readFile(coverPath(101)), sampleCover(101));
}

TEST_F(CoverImages, NothingIsWrittenForADeletedProductOrAfterSignOut)
{
    Product* deleted = addProduct(41);
    // Deleted before the write; writing for it must leave no file and no announcement.
    context()->deleteObject(deleted);
    files().writeData(png(3, 3, Qt::green), deleted);
    Product* kept = addProduct(42);
    // After logout, a write for a product that still exists is expected to do nothing as well.
    app.appDelegate().stateManager()->logout();
    files().writeData(png(3, 3, Qt::green), kept);
    QCoreApplication::processEvents();
    EXPECT_TRUE(announced.empty());
    EXPECT_FALSE(QFile::exists(coverPath(41)));
    EXPECT_FALSE(QFile::exists(coverPath(42)));
}

TEST_F(CoverImages, ARowReplacedWhileTheImageTravelsGetsTheCover)
{
    Product* old = addProduct(101);
    // Holding the image answer keeps the request in flight while the row is swapped.
    standin->hold("/files/covers/101.png");
    files().productImage(old, "hi", 1.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return standin->heldCount("/files/covers/101.png") > 0; }, 10000));
    context()->deleteObject(old);
    // Same dbid as the deleted row; the announcement must name this new pointer, so the image goes
    // to the row present when it lands.
    Product* replacement = addProduct(101);
    standin->release("/files/covers/101.png");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !announced.empty(); }, 10000));
    EXPECT_EQ(announced, std::vector<const Product*> { replacement });
    EXPECT_EQ(readFile(coverPath(101)), sampleCover(101));
}

TEST_F(CoverImages, AProductGoneWhileTheImageTravelsGetsNothing)
{
    Product* product = addProduct(101);
    standin->hold("/files/covers/101.png");
    files().productImage(product, "hi", 1.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return standin->heldCount("/files/covers/101.png") > 0; }, 10000));
    context()->deleteObject(product);
    standin->release("/files/covers/101.png");
    // Waits for the held image to be delivered, so the checks below see what the manager did with
    // it.
    ASSERT_TRUE(waitForTransfer("/files/covers/101.png"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(announced.empty());
    EXPECT_FALSE(QFile::exists(coverPath(101)));
    // The request itself still ends Finished even though nothing was written.
    EXPECT_EQ(files().productImageRequests().front()->status(), ServerRequest::Finished);
}

TEST_F(CoverImages, IdsTriedForOneUserAreNotAskedForAgainAfterAnotherSignsIn)
{
    files().productImage(addProduct(101), "hi", 1.0);
    app.appDelegate().stateManager()->logout();
    // Signs in as user 1002; id 101 was asked for while user 1001 was signed in.
    app.appDelegate().stateManager()->loginUserID(1002, "k", QString(), QString());
    files().productImage(addProduct(101), "hi", 1.0);
    // Only the first ask started a request: ids tried stay tried across a change of user within
    // the run.
    EXPECT_EQ(files().productImageRequests().size(), 1u);
    // Removes what the credential store holds under 1002, so it does not carry into later tests.
    StateManager::credentialStore().remove("1002");
}
