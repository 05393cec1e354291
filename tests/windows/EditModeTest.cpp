/*
 * Tests the library window's edit mode: the overlay with one cell per product, each with a
 * delete-book button, a delete-soundtrack button and a language pop-up. Every test starts signed
 * in with the overlay open, then arranges books, annotations and files on disk, calls
 * reloadProducts so the cells read that state, and drives a cell with simulated clicks and keys.
 * Files are created with touch and checked with exists, both through the FileManager's URLs.
 * Alerts are watched, and their answers scripted, through AlertWatcher.
 */
#include "app/FileManager.h"
#include "app/StateManager.h"
#include "model/Annotation.h"
#include "model/Book.h"
#include "model/Bookmark.h"
#include "model/EntityDescriptionWithEmptyStrings.h"
#include "model/Product.h"
#include "model/User.h"
#include "platform/store/ObjectContext.h"
#include "tests/support/AlertWatcher.h"
#include "tests/support/LibraryFixture.h"
#include "windows/EditProductCell.h"
#include "windows/MainWindowWindowController.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>

namespace {

// Creates or truncates the file with a short PDF header; these tests only look at whether it
// exists. The ASSERT fails the test when the file cannot be opened, e.g. when its folder is
// missing.
void touch(const QUrl& url)
{
    QFile file(url.toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4\n");
}

bool exists(const QUrl& url)
{
    return QFile::exists(url.toLocalFile());
}

// Gives the pop-up's item texts in display order, for ordered comparisons.
QStringList entries(const QComboBox* popup)
{
    QStringList result;
    for (int i = 0; i < popup->count(); ++i)
        result.append(popup->itemText(i));
    return result;
}

} // namespace

class EditModeTest : public LibraryFixture {
protected:
    // Each test starts in edit mode; if the overlay is not visible the setup stops here.
    void SetUp() override
    {
        LibraryFixture::SetUp();
        signIn();
        QTest::mouseClick(mainWindow()->window()->findChild<QPushButton*>("editButton"), Qt::LeftButton);
        ASSERT_TRUE(mainWindow()->editOverlayView()->isVisible());
    }

    FileManager* files() const { return delegate->fileManager(); }

    // Finds the product's position in the window's product list and takes the edit cell at section
    // 0, that row; an unknown id gives nullptr.
    EditProductCell* editCell(qint32 productID) const
    {
        const auto& products = mainWindow()->products();
        for (size_t i = 0; i < products.size(); ++i)
            if (products[i]->dbid() == productID)
                return static_cast<EditProductCell*>(mainWindow()->editCollectionView()->itemAtIndexPath({0, int(i)}));
        return nullptr;
    }

    // Inserts a book with its strings filled empty, then sets id, language and parent; lastUsed is
    // left for the caller to set.
    Book* addBook(Product* product, qint32 dbid, const QString& language)
    {
        auto* book = insertNewObjectWithEmptyStrings<Book>(delegate->managedObjectContext());
        book->setDbid(dbid);
        book->setLanguage(language);
        book->setParentProduct(product);
        return book;
    }
};

TEST_F(EditModeTest, EditModeIsTheOverlayAndBothListsShowTheSameProducts)
{
    EXPECT_EQ(mainWindow()->editCollectionView()->numberOfItems(), mainWindow()->collectionView()->numberOfItems());
    ASSERT_NE(editCell(101), nullptr);
    // The cell reports its actions back to the window controller.
    EXPECT_EQ(editCell(101)->delegate(), mainWindow());
    QTest::mouseClick(mainWindow()->window()->findChild<QPushButton*>("editDoneButton"), Qt::LeftButton);
    EXPECT_TRUE(mainWindow()->editOverlayView()->isHidden());
}

TEST_F(EditModeTest, DeletingABookAsksAndOnlySlettRemovesTheFileAndTheMarkButKeepsNotes)
{
    Product* product = productWithID(101);
    Book* current = product->mostRecentlyUsedBook();
    ASSERT_EQ(current->dbid(), 1011);
    // With the file on disk and the book marked downloaded, the delete button starts enabled.
    touch(files()->bookFileURL(product));
    current->setDownloaded(true);
    User* user = delegate->stateManager()->loggedInUser();
    // An annotation and a bookmark on the current book, to show that deleting the copy keeps both.
    auto* annotation = insertNewObjectWithEmptyStrings<Annotation>(delegate->managedObjectContext());
    annotation->setParentBookID(current->dbid());
    annotation->setOwner(user);
    auto* bookmark = insertNewObjectWithEmptyStrings<Bookmark>(delegate->managedObjectContext());
    bookmark->setParentBookID(current->dbid());
    user->addBookmarksObject(bookmark);
    mainWindow()->reloadProducts();
    EditProductCell* cell = editCell(101);
    ASSERT_TRUE(cell->deleteBookButton()->isEnabled());

    AlertWatcher alerts;
    // First answer with Avbryt: the file, the mark and the button must all stay as they were.
    alerts.answerWith("Avbryt");
    QTest::mouseClick(cell->deleteBookButton(), Qt::LeftButton);
    ASSERT_EQ(alerts.count(), 1);
    EXPECT_EQ(alerts.texts()[0], QString("Sikker på at du vil slette lagret kopi av denne boka?\n"
                                         "ADVARSEL: Alle markeringer, notater og figurer vil gå tapt."));
    EXPECT_EQ(alerts.buttons()[0], QStringList({"Slett", "Avbryt"}));
    EXPECT_TRUE(exists(files()->bookFileURL(product)));
    EXPECT_TRUE(current->downloaded());
    EXPECT_TRUE(cell->deleteBookButton()->isEnabled());

    alerts.answerWith("Slett");
    QTest::mouseClick(cell->deleteBookButton(), Qt::LeftButton);
    // A count of 2 shows the second click asked again before deleting.
    EXPECT_EQ(alerts.count(), 2);
    EXPECT_FALSE(exists(files()->bookFileURL(product)));
    EXPECT_FALSE(current->downloaded());
    EXPECT_FALSE(cell->deleteBookButton()->isEnabled());
    // Only the file and the downloaded mark go; the annotation and the bookmark stay in the store.
    EXPECT_EQ(user->annotationsForBook(current).size(), 1u);
    EXPECT_EQ(user->bookmarksForBook(current).size(), 1u);
    EXPECT_FALSE(annotation->isDeleted());
    EXPECT_FALSE(bookmark->isDeleted());
}

TEST_F(EditModeTest, DeletingASoundtrackAsksNothingAndRemovesTheHighestVersionOnDisk)
{
    Product* product = productWithID(101);
    Book* current = product->mostRecentlyUsedBook();
    // The latest offered version is 3 and files exist for 1, 2 and 4. The first click removes 2,
    // the highest at or below 3, and leaves 4 alone; the second click removes 1, after which
    // nothing is left to delete.
    current->setLatestElementSetVersion(3);
    for (int version : {1, 2})
        touch(files()->soundpackageURL(product, version));
    touch(files()->soundpackageURL(product, 4));
    mainWindow()->reloadProducts();
    EditProductCell* cell = editCell(101);
    ASSERT_TRUE(cell->deleteAudioButton()->isEnabled());

    AlertWatcher alerts;
    QTest::mouseClick(cell->deleteAudioButton(), Qt::LeftButton);
    // No alert at all, unlike deleting a book.
    EXPECT_EQ(alerts.count(), 0);
    EXPECT_TRUE(exists(files()->soundpackageURL(product, 1)));
    EXPECT_FALSE(exists(files()->soundpackageURL(product, 2)));
    EXPECT_TRUE(exists(files()->soundpackageURL(product, 4)));
    EXPECT_TRUE(cell->deleteAudioButton()->isEnabled());
    QTest::mouseClick(cell->deleteAudioButton(), Qt::LeftButton);
    EXPECT_FALSE(exists(files()->soundpackageURL(product, 1)));
    EXPECT_FALSE(cell->deleteAudioButton()->isEnabled());
    // Disabled but still shown, since a soundtrack is still offered.
    EXPECT_FALSE(cell->deleteAudioButton()->isHidden());
}

TEST_F(EditModeTest, DeleteButtonsFollowTheCurrentEditionAndTheFilesOnDisk)
{
    struct Case {
        const char* what;
        qint32 productID;
        qint32 latestSoundtrack;
        bool soundtrackOnDisk;
        bool bookOnDisk;
        bool audioShown;
        bool audioEnabled;
        bool bookEnabled;
    };
    // After the id the columns are: latest soundtrack version offered, soundtrack on disk, book on
    // disk, then whether the audio button should be shown, the audio button enabled and the book
    // button enabled. Version 0 means none offered: the audio button is hidden and disabled even
    // with an old file on disk.
    const std::vector<Case> cases = {
        {"no soundtrack at the service", 102, 0, false, true, false, false, true},
        {"no soundtrack at the service, an old one on disk", 102, 0, true, false, false, false, false},
        {"soundtrack offered, none on disk", 101, 1, false, false, true, false, false},
        {"soundtrack offered and on disk", 101, 1, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        Product* product = productWithID(c.productID);
        product->mostRecentlyUsedBook()->setLatestElementSetVersion(c.latestSoundtrack);
        // Both files are removed first, so each case starts from a known disk whatever the
        // previous case left behind.
        QFile::remove(files()->bookFileURL(product).toLocalFile());
        QFile::remove(files()->soundpackageURL(product, 1).toLocalFile());
        if (c.soundtrackOnDisk)
            touch(files()->soundpackageURL(product, 1));
        if (c.bookOnDisk)
            touch(files()->bookFileURL(product));
        mainWindow()->reloadProducts();
        EditProductCell* cell = editCell(c.productID);
        EXPECT_EQ(!cell->deleteAudioButton()->isHidden(), c.audioShown) << c.what;
        EXPECT_EQ(cell->deleteAudioButton()->isEnabled(), c.audioEnabled) << c.what;
        EXPECT_EQ(cell->deleteBookButton()->isEnabled(), c.bookEnabled) << c.what;
    }
}

TEST_F(EditModeTest, ChoosingALanguageMakesThatEditionCurrentAndTheButtonsFollowIt)
{
    Product* product = productWithID(103);
    const qint32 productLastUsed = product->lastUsed();
    Book* english = nullptr;
    for (Book* book : product->books())
        if (book->language() == "Engelsk")
            english = book;
    ASSERT_NE(english, nullptr);
    touch(files()->bookFileURL(product)); // the Bokmål edition, current until the choice
    mainWindow()->reloadProducts();
    EditProductCell* cell = editCell(103);
    EXPECT_EQ(entries(cell->chooseLanguagePopupButton()), QStringList({"Bokmål", "Engelsk"}));
    EXPECT_EQ(cell->chooseLanguagePopupButton()->currentIndex(), 0);
    EXPECT_TRUE(cell->deleteBookButton()->isEnabled());

    // The down arrow selects the second entry, Engelsk, making it the most recently used book
    // while the product's own lastUsed stays as it was.
    QTest::keyClick(cell->chooseLanguagePopupButton(), Qt::Key_Down);
    EXPECT_EQ(product->mostRecentlyUsedBook(), english);
    EXPECT_GT(english->lastUsed(), 0);
    EXPECT_EQ(product->lastUsed(), productLastUsed);
    // The list is rebuilt with the current edition first, so index 0 again; the book button turns
    // off because the file on disk belongs to the Bokmål edition.
    EXPECT_EQ(entries(cell->chooseLanguagePopupButton()), QStringList({"Engelsk", "Bokmål"}));
    EXPECT_EQ(cell->chooseLanguagePopupButton()->currentIndex(), 0);
    EXPECT_FALSE(cell->deleteBookButton()->isEnabled());
}

TEST_F(EditModeTest, PopUpListsEachLanguageOnceAndAProductWithoutBooksHasNothingToDelete)
{
    Product* product = productWithID(102);
    // A second book in the first book's language, used more recently, plus a Samisk one; each
    // language must appear in the pop-up only once.
    Book* twin = addBook(product, 1029, product->books().front()->language());
    twin->setLastUsed(10);
    addBook(product, 1028, "Samisk")->setLastUsed(5);
    mainWindow()->reloadProducts();
    EXPECT_EQ(entries(editCell(102)->chooseLanguagePopupButton()), QStringList({"Samisk", "Bokmål"}));

    // A product with no books, inserted straight into the store; it still gets an edit cell, but
    // its pop-up is empty, the audio button is hidden and off, and the book button is off.
    auto* bare = static_cast<Product*>(delegate->managedObjectContext()->insertNewObject(Product::entityName));
    bare->fillWithEmptyStrings();
    bare->setDbid(777);
    bare->setType(1);
    bare->setTitle("Uten utgaver");
    bare->setLastUsed(std::numeric_limits<qint32>::max());
    bare->setOwner(delegate->stateManager()->loggedInUser());
    EditProductCell* cell = editCell(777);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->chooseLanguagePopupButton()->count(), 0);
    EXPECT_TRUE(cell->deleteAudioButton()->isHidden());
    EXPECT_FALSE(cell->deleteAudioButton()->isEnabled());
    EXPECT_FALSE(cell->deleteBookButton()->isEnabled());
}
