/*
 * Tests FileManager's file names, addresses, presence checks and deletions for products with
 * editions, all under the documents folder of signed-in user 12. The fixture builds products and
 * books in the app's object context and creates empty files where the manager should look for
 * them; each test then compares what the manager and the product's own accessors report, including
 * for products without editions and after logout.
 */
#include "app/AppDelegate.h"
#include "app/Exceptions.h"
#include "app/FileManager.h"
#include "app/StateManager.h"
#include "model/Book.h"
#include "model/Product.h"
#include "platform/store/ObjectContext.h"
#include "tests/support/SignedInApp.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace
{

struct Edition {
    qint32 id;
    qint32 lastUsed;
    qint32 latestElementSetVersion;
};

} // namespace

class FileStore : public ::testing::Test
{
protected:
    // Each edition becomes a Book of the product, carrying its id, its last use and the latest
    // element set version, which the soundpackage tests use as the highest version counted.
    Product* addProduct(qint32 id, const std::vector<Edition>& editions)
    {
        auto* context = app.appDelegate().managedObjectContext();
        auto* product = static_cast<Product*>(context->insertNewObject(Product::entityName));
        product->setDbid(id);
        for (const Edition& edition : editions) {
            auto* book = insertNewObjectWithEmptyStrings<Book>(context);
            book->setDbid(edition.id);
            book->setLastUsed(edition.lastUsed);
            book->setLatestElementSetVersion(edition.latestElementSetVersion);
            book->setParentProduct(product);
        }
        return product;
    }

    void touch(const QString& relativePath)
    {
        QFile file(app.home().documents() + "/12/" + relativePath);
        // An assertion failing here returns from touch only, so the calling test goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << relativePath.toStdString();
    }

    FileManager& files() { return *app.appDelegate().fileManager(); }

    SignedInApp app { 12, QStringLiteral("key") };
};

TEST_F(FileStore, NamesAndAddressesFollowTheCurrentEdition)
{
    // Edition 52 has the greatest last use, 30, so it names the book and sound files.
    Product* product = addProduct(5, { { 51, 10, 0 }, { 52, 30, 0 }, { 53, 20, 0 } });
    EXPECT_EQ(files().productImageFileName(product, "hi"), QString("lop_5_hi"));
    // Only "hi" exactly gives the hi image; other case, blanks and the empty string all fall back
    // to low.
    for (const char* other : { "low", "", "HI", "hi " })
        EXPECT_EQ(files().productImageFileName(product, other), QString("lop_5_low")) << other;
    EXPECT_EQ(files().bookFileName(product), QString("lof_52"));
    EXPECT_EQ(files().soundpackageFileName(product, 3), QString("loscpck_52_3"));

    const QString user = app.home().documents() + "/12/";
    EXPECT_EQ(files().productImageFileURL(product, "hi"), QUrl::fromLocalFile(user + "loi/lop_5_hi"));
    EXPECT_EQ(files().bookFileURL(product), QUrl::fromLocalFile(user + "lof/lof_52"));
    EXPECT_EQ(product->bookFileURL(), QUrl::fromLocalFile(user + "lof/lof_52"));
    EXPECT_EQ(files().soundpackageURL(product, 2), QUrl::fromLocalFile(user + "los/loscpck_52_2"));
    EXPECT_EQ(product->soundpackageURLWithVersion(2), QUrl::fromLocalFile(user + "los/loscpck_52_2"));
    EXPECT_EQ(files().productImageFallbackFileURLWithResolution("low"), QUrl("qrc:/images/bookFallback"));
}

TEST_F(FileStore, PresenceAndDeletion)
{
    Product* product = addProduct(5, { { 52, 0, 2 } });
    EXPECT_FALSE(files().bookFileExists(product));
    // Deleting a file that is not there reports false.
    EXPECT_FALSE(files().deleteBookFile(product));
    touch("lof/lof_52");
    touch("los/loscpck_52_2");
    // Only the version put on disk exists; version 1 of the same book does not.
    EXPECT_TRUE(files().bookFileExists(product));
    EXPECT_TRUE(files().soundpackageExists(product, 2));
    EXPECT_FALSE(files().soundpackageExists(product, 1));
    EXPECT_TRUE(files().deleteBookFile(product));
    EXPECT_FALSE(files().bookFileExists(product));
    EXPECT_FALSE(files().deleteSoundpackage(product, 1));
    EXPECT_TRUE(files().deleteSoundpackage(product, 2));
    EXPECT_FALSE(files().soundpackageExists(product, 2));
}

TEST_F(FileStore, DownloadedSoundtrackVersionIsTheHighestOnDiskUpToTheLatest)
{
    struct Case {
        const char* name;
        qint32 latest;
        QStringList onDisk;
        qint32 expected;
    };
    // In the last case, a leading zero, a suffix, a sign, books 610 and 6 and upper case each keep
    // a name from counting, leaving version 1.
    const std::vector<Case> cases {
        { "versions 1 and 2 of 3", 3, { "loscpck_61_1", "loscpck_61_2" }, 2 },
        { "only a newer version", 3, { "loscpck_61_4" }, 0 },
        { "no latest version", 0, { "loscpck_61_1" }, 0 },
        { "nothing on disk", 2, {}, 0 },
        { "the latest itself", 2, { "loscpck_61_1", "loscpck_61_2" }, 2 },
        { "other names and other books", 9,
            { "loscpck_61_03", "loscpck_61_5.partial", "loscpck_61_+4", "loscpck_610_7", "loscpck_6_8", "LOSCPCK_61_6",
                "loscpck_61_1" },
            1 },
    };
    qint32 productId = 600;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty los folder and a product with a new id, removed again at
        // the end of the case.
        QDir(app.home().documents() + "/12/los").removeRecursively();
        QDir().mkpath(app.home().documents() + "/12/los");
        for (const QString& name : c.onDisk)
            touch("los/" + name);
        Product* product = addProduct(++productId, { { 61, 0, c.latest } });
        EXPECT_EQ(files().soundpackageVersionDownloaded(product), c.expected);
        // The product's own accessor must agree with the manager.
        EXPECT_EQ(product->soundpackageVersionDownloaded(), c.expected);
        app.appDelegate().managedObjectContext()->deleteObject(product);
    }
    QDir(app.home().documents() + "/12/los").removeRecursively();
    QDir().mkpath(app.home().documents() + "/12/los/loscpck_61_1");
    EXPECT_EQ(files().soundpackageVersionDownloaded(addProduct(700, { { 61, 0, 3 } })), 0) << "a folder is no package";
}

TEST_F(FileStore, AProductWithoutEditionsHasNoFiles)
{
    Product* product = addProduct(5, {});
    // Without an edition there is no book id, so names are null, addresses empty, every check
    // false and the downloaded version 0, as it is for a null product.
    EXPECT_TRUE(files().bookFileName(product).isNull());
    EXPECT_TRUE(files().bookFileURL(product).isEmpty());
    EXPECT_TRUE(files().soundpackageURL(product, 1).isEmpty());
    EXPECT_FALSE(files().bookFileExists(product));
    EXPECT_FALSE(files().soundpackageExists(product, 1));
    EXPECT_FALSE(files().deleteBookFile(product));
    EXPECT_FALSE(files().deleteSoundpackage(product, 1));
    EXPECT_EQ(files().soundpackageVersionDownloaded(product), 0);
    EXPECT_EQ(files().soundpackageVersionDownloaded(nullptr), 0);
}

TEST_F(FileStore, AddressesNeedASignedInUser)
{
    Product* product = addProduct(5, { { 52, 0, 1 } });
    app.appDelegate().stateManager()->logout();
    // Each call must throw InvalidStateException with this message; a call that returns adds a
    // failure.
    for (const auto& call : std::vector<std::function<void()>> { [&] { files().bookFileURL(product); },
             [&] { files().soundpackageVersionDownloaded(product); },
             [&] { files().productImageFileURL(product, "hi"); }, [&] { product->bookFileURL(); } }) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const InvalidStateException& e) {
            EXPECT_STREQ(e.what(), "Cannot ask for user folder name when not logged in");
        }
    }
    // Creating folders must not throw after logout: an exception escaping here fails the test.
    files().createFoldersWhereNecessary();
}
