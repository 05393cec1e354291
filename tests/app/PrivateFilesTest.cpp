// The user's store, folders and files are private to the user: made so on a first start, and
// tightened on a start over folders that an earlier version left readable by every user.
#include "app/Common.h"
#include "app/FileManager.h"
#include "model/Product.h"
#include "tests/support/LibraryFixture.h"
#include "viewer/BookViewerWindowController.h"
#include "windows/MainWindowWindowController.h"

#include <QFile>

#include <sys/stat.h>

namespace
{

// A path with the permission bits it must have, compared only with the low twelve bits of st_mode
// so that the file-type bits play no part.
struct Expected {
    QString path;
    mode_t mode;
};

class PrivateFilesTest : public LibraryFixture
{
protected:
    QString store() const { return documents() + QLatin1Char('/') + appDataFileName; }
    std::vector<Expected> folders() const
    {
        // The user's folder and its three subfolders, each 0700: read, write and search for the
        // owner, nothing for group or others.
        return { { userFolder(), 0700 }, { userFolder() + "/loi", 0700 }, { userFolder() + "/lof", 0700 },
            { userFolder() + "/los", 0700 } };
    }

    static void expectModes(const std::vector<Expected>& expected)
    {
        // An ASSERT failure returns from this helper only, so a path that cannot be stat-ed ends
        // the check of the rest. For a regular file with mode 0600, st_mode is 0100600, and
        // masking with 07777 leaves 0600. The failure message prints the mode in octal.
        for (const Expected& e : expected) {
            struct stat status;
            ASSERT_EQ(stat(QFile::encodeName(e.path).constData(), &status), 0) << e.path.toStdString();
            EXPECT_EQ(status.st_mode & 07777, e.mode)
                << e.path.toStdString() << ": " << std::oct << (status.st_mode & 07777);
        }
    }
};

TEST_F(PrivateFilesTest, AFirstStartMakesTheStoreTheFoldersCoversAndBooksPrivate)
{
    signIn();
    Product* product = mainWindow()->products().front();
    const qint32 productID = product->dbid();
    const QString cover = delegate->fileManager()->productImageFileURL(product, QStringLiteral("hi")).toLocalFile();
    // The cover is written after sign-in without blocking, so its mode can only be checked once it
    // exists.
    ASSERT_TRUE(waitFor([&] { return QFile::exists(cover); }));
    ASSERT_NE(openBook(productID), nullptr);
    // The book's path is looked up from the product found by ID after the book has been opened.
    const QString book = delegate->fileManager()->bookFileURL(productWithID(productID)).toLocalFile();

    std::vector<Expected> expected = folders();
    // Files get 0600: read and write for the owner only.
    expected.insert(expected.end(), { { store(), 0600 }, { cover, 0600 }, { book, 0600 } });
    expectModes(expected);
}

TEST_F(PrivateFilesTest, AStartOverFoldersReadableByEveryoneTightensThem)
{
    signIn();
    // The first run has made everything private; the folders are loosened to 0755 and the store to
    // 0644, and each chmod must succeed. The next launch must tighten them again.
    shutDown();
    for (const Expected& folder : folders())
        ASSERT_EQ(chmod(QFile::encodeName(folder.path).constData(), 0755), 0);
    ASSERT_EQ(chmod(QFile::encodeName(store()).constData(), 0644), 0);

    delegate = std::make_unique<AppDelegate>();
    delegate->applicationDidFinishLaunching();
    ASSERT_NE(mainWindow(), nullptr);
    // The modes are checked only after the launch's sync has ended.
    waitForSyncToEnd();
    std::vector<Expected> expected = folders();
    expected.push_back({ store(), 0600 });
    expectModes(expected);
}

} // namespace
