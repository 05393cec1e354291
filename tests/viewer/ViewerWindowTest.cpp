/*
 * Tests of how the viewer window opens and closes. A downloaded book opens on its page to open,
 * and the page shown is stored on close and survives a restart. The language chooser lists each
 * language once and records the edition started. A book file that is missing is downloaded again,
 * while an unreadable or locked one raises an alert and the window closes. A document without a
 * first page falls back to the second engine. Closing before the delayed page jumps, or in the
 * chooser, stores nothing new and leaves any other viewer as it was.
 */
#include "app/AppDelegate.h"
#include "app/StateManager.h"
#include "model/Book.h"
#include "model/Product.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/store/ObjectContext.h"
#include "tests/support/AlertWatcher.h"
#include "tests/support/PdfFixture.h"
#include "tests/viewer/ViewerFixture.h"
#include "tools/standin/SampleLibrary.h"
#include "viewer/BookViewerWindowController.h"
#include "viewer/ModPDFView.h"
#include "viewer/NumericTextField.h"
#include "windows/MainWindowWindowController.h"
#include "windows/ProductImageImageView.h"

#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

// Returns the combo box's item texts in their displayed order, for comparing with an expected
// list.
QStringList popupTitles(QComboBox* popup)
{
    QStringList titles;
    for (int i = 0; i < popup->count(); ++i)
        titles.append(popup->itemText(i));
    return titles;
}

} // namespace

class ViewerWindowTest : public ViewerFixture {
protected:
    // Searches the books of the three fixture products for the ID and returns null when none
    // matches.
    Book* edition(qint32 bookID) const
    {
        for (qint32 productID : {mountain, mathematics, aurora})
            for (Book* book : productWithID(productID)->books())
                if (book->dbid() == bookID)
                    return book;
        return nullptr;
    }

    // Truncates and overwrites any earlier file. QFile closes when it goes out of scope, so the
    // bytes are on disk once the helper returns.
    void writeBookFile(qint32 bookID, const QByteArray& bytes) const
    {
        QFile file(bookFile(bookID));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Runs the event loop past the window's delayed jumps to the page to open.
    static void passOpeningJumps() { waitPast(450); }
};

TEST_F(ViewerWindowTest, ABookOnDiskOpensOnItsPageToOpenAndClosingKeepsThePageAndSaves)
{
    signIn();
    Book* book = edition(1021);
    // Downloaded once, a book opens straight away; the first time on its default page (3).
    writeBookFile(1021, catalogueBook(1021));
    book->setDownloaded(true);
    mainWindow()->openProduct(productWithID(mathematics), false);
    BookViewerWindowController* viewer = viewerOf(mathematics);
    ASSERT_NE(viewer, nullptr);
    ASSERT_NE(viewer->pdfDocument(), nullptr);
    EXPECT_EQ(viewer->window()->windowTitle(), QString("Matematikk 8"));
    EXPECT_TRUE(viewer->pdfView()->isVisible());
    EXPECT_TRUE(viewer->navBar()->isVisible());
    EXPECT_FALSE(viewer->chooseLanguageView()->isVisible());
    EXPECT_TRUE(viewer->pageNumberTextField()->isEnabled());
    // Focus can only be in the page view when the window is active, so an inactive window also
    // passes.
    EXPECT_TRUE(viewer->pdfView()->hasFocus() || !viewer->window()->isActiveWindow());
    passOpeningJumps();
    EXPECT_EQ(viewer->currentPageNumber(), 3);
    EXPECT_EQ(viewer->pageNumberTextField()->text(), QString("3"));
    EXPECT_TRUE(service->requestsTo("/macapp/file/book").empty());

    viewer->gotoPageNumber(7);
    // Closing stores the page shown (7) in the edition and saves, so the store holds no unsaved
    // changes afterwards.
    viewer->performClose();
    EXPECT_EQ(book->currentPage(), 7);
    EXPECT_FALSE(delegate->managedObjectContext()->hasChanges());
    EXPECT_TRUE(mainWindow()->bookViewerWindowControllers().empty());

    // After a restart the book opens where it was left.
    shutDown();
    delegate = std::make_unique<AppDelegate>();
    delegate->applicationDidFinishLaunching();
    ASSERT_NE(mainWindow(), nullptr);
    ASSERT_NE(delegate->stateManager()->loggedInUser(), nullptr);
    waitForSyncToEnd();
    ASSERT_NE(delegate->stateManager()->loggedInUser(), nullptr);
    mainWindow()->openProduct(productWithID(mathematics), false);
    viewer = viewerOf(mathematics);
    ASSERT_NE(viewer, nullptr);
    ASSERT_NE(viewer->pdfDocument(), nullptr);
    passOpeningJumps();
    EXPECT_EQ(viewer->currentPageNumber(), 7);
}

TEST_F(ViewerWindowTest, TheChooserListsEditionsByUseThenLanguageEachOnceAndStartRecordsTheUse)
{
    signIn();
    Product* product = productWithID(aurora);
    // Edition 1032 (Engelsk) is set as used more recently than 1031 (Bokmål).
    edition(1031)->setLastUsed(100);
    edition(1032)->setLastUsed(200);
    // A third edition sharing a language: one item, placed where its later edition falls.
    Book* older = edition(1031);
    // The twin edition is inserted straight into the store, newest of all at 300, and shares
    // Bokmål with 1031.
    Book* twin = static_cast<Book*>(delegate->managedObjectContext()->insertNewObject(Book::entityName));
    twin->fillWithEmptyStrings();
    twin->setDbid(1039);
    twin->setLanguage(QStringLiteral("Bokmål"));
    twin->setLastUsed(300);
    twin->setParentProduct(product);

    writeBookFile(1032, catalogueBook(1032));
    edition(1032)->setDownloaded(true);
    // A right click shows the chooser even for a downloaded current edition.
    BookViewerWindowController* viewer = openChooser(aurora);
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->chooseLanguageView()->isVisible());
    EXPECT_FALSE(viewer->navBar()->isVisible());
    EXPECT_FALSE(viewer->loadingLabel()->isVisible());
    EXPECT_EQ(viewer->productImageWhenChoosingLanguage()->representedProduct(), product);
    // Bokmål appears only once, although two editions now carry it.
    EXPECT_EQ(popupTitles(viewer->chooseLanguagePopupButton()), QStringList({"Engelsk", "Bokmål"}));
    // No book is shown in the chooser, so the page number reads 1.
    EXPECT_EQ(viewer->currentPageNumber(), 1);

    twin->setLastUsed(100);
    older->setLastUsed(200);
    edition(1032)->setLastUsed(200);
    viewer->reloadPopupButton();
    // On a tie, plain character order: "B" before "E".
    EXPECT_EQ(popupTitles(viewer->chooseLanguagePopupButton()), QStringList({"Engelsk", "Bokmål"}));
    // The twin is detached from its product before being deleted, and the list is then rebuilt
    // without it.
    twin->setParentProduct(nullptr);
    delegate->managedObjectContext()->deleteObject(twin);
    viewer->reloadPopupButton();
    EXPECT_EQ(popupTitles(viewer->chooseLanguagePopupButton()), QStringList({"Bokmål", "Engelsk"}));

    // Engelsk is on disk: starting it opens without a download and records its use.
    viewer->chooseLanguagePopupButton()->setCurrentIndex(1);
    // The time is taken in seconds just before the click, so the recorded use must be at least
    // this value.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    viewer->startDownloadButton()->click();
    ASSERT_NE(viewer->pdfDocument(), nullptr);
    EXPECT_GE(edition(1032)->lastUsed(), before);
    EXPECT_EQ(product->mostRecentlyUsedBook(), edition(1032));
    EXPECT_EQ(viewer->book(), edition(1032));
    EXPECT_TRUE(service->requestsTo("/macapp/file/book").empty());
}

TEST_F(ViewerWindowTest, AnEditionMarkedDownloadedWhoseFileIsGoneIsDownloadedAgain)
{
    signIn();
    // The edition is marked downloaded but no file is written, so opening must fetch the file. The
    // test waits for the document, then compares the saved bytes with the catalogue.
    edition(1021)->setDownloaded(true);
    mainWindow()->openProduct(productWithID(mathematics), false);
    BookViewerWindowController* viewer = viewerOf(mathematics);
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(waitFor([viewer] { return viewer->pdfDocument() != nullptr; }));
    EXPECT_EQ(fileBytes(bookFile(1021)), catalogueBook(1021));
}

TEST_F(ViewerWindowTest, ABookFileThatDoesNotOpenSaysWhyAndHowToGetItAgainThenTheWindowCloses)
{
    signIn();
    const QByteArray pdf = catalogueBook(1021);
    // The page tree counts no page, and its pages are out of either engine's reach.
    PdfFixture fixture(3);
    QByteArray noPages = fixture.bytes();
    // The page count becomes 0 and the Kids array is emptied, with the original kids kept under
    // /Old so no page is reachable.
    noPages.replace("/Count 3", "/Count 0");
    noPages.replace("/Kids [", "/Kids [] /Old [");
    // The password-protected fixture gives the locked case its own alert and detail.
    QFile locked(QStringLiteral(LESORA_FIXTURES_DIR "/password-protected.pdf"));
    ASSERT_TRUE(locked.open(QIODevice::ReadOnly));
    const QString unreadable
        = QStringLiteral("Boka som er lagret på denne maskinen, kan ikke åpnes.\nSlett den lagrede kopien: trykk "
                         "«Rediger» i biblioteket og deretter «Slett bok» ved boka. Neste gang du åpner boka, lastes "
                         "den ned på nytt.");
    const QString unreadableDetail = QStringLiteral("LesoraErrorDomain-feil 104: Fila kunne ikke leses som et "
                                                    "PDF-dokument: %1 (%2 byte).");
    struct Case {
        const char* name;
        QByteArray bytes;
        QString alert;
        QString detail;
    };
    // The detail is filled with the book file's path and byte count; an empty file, for example,
    // gives "(0 byte)".
    const auto unreadableCase = [&](const char* name, const QByteArray& bytes) {
        return Case { name, bytes, unreadable, unreadableDetail.arg(bookFile(1021)).arg(bytes.size()) };
    };
    const std::vector<Case> cases = {
        unreadableCase("an empty file", {}),
        unreadableCase("a text file", "Dette er ingen bok.\n"),
        unreadableCase("a web page", "<html><body>Dette er ingen bok.</body></html>"),
        unreadableCase("a truncated book", pdf.left(pdf.size() / 2)),
        unreadableCase("a book neither engine can read", noPages),
        { "a book locked with a password", locked.readAll(),
            "Boka er beskyttet med passord og kan ikke åpnes her.\nTa kontakt med kundestøtte via Hjelp-menyen i "
            "biblioteket.",
            "LesoraErrorDomain-feil 104: PDF-dokumentet er låst med passord: " + bookFile(1021) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBookFile(1021, c.bytes);
        edition(1021)->setDownloaded(true);
        AlertWatcher alerts;
        // A second opening ends the same way: only deleting the local copy lets the book be fetched anew.
        for (int opening = 0; opening < 2; ++opening) {
            mainWindow()->openProduct(productWithID(mathematics), false);
            ASSERT_EQ(alerts.count(), opening + 1);
            EXPECT_EQ(alerts.texts()[opening].toStdString(), c.alert.toStdString());
            EXPECT_EQ(alerts.details()[opening].toStdString(), c.detail.toStdString());
            EXPECT_EQ(alerts.buttons()[opening], QStringList({ "OK", QStringLiteral("Vis detaljer…") }));
            EXPECT_TRUE(mainWindow()->bookViewerWindowControllers().empty());
            // Deferred deletes are delivered so the closed window is gone before the next opening.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // The file and the mark stay until the local copy is deleted in the library's edit mode.
            EXPECT_EQ(fileBytes(bookFile(1021)), c.bytes);
            EXPECT_TRUE(edition(1021)->downloaded());
            // The library's sync button stays usable after the failed opening.
            EXPECT_TRUE(mainWindow()->syncButton()->isEnabled());
        }
    }
}

TEST_F(ViewerWindowTest, ADocumentWithoutAFirstPageShowsItsAlertThenStaysOpenInTheSecondEnginesView)
{
    signIn();
    PdfFixture fixture(3);
    // The sample rewrites the three-page fixture so its page tree counts no pages. The viewer then
    // alerts once and keeps the window open in the second engine, with no first-engine document.
    writeBookFile(1021, standin::SampleLibrary::withUncountedPageTree(fixture.bytes(), 3));
    edition(1021)->setDownloaded(true);
    AlertWatcher alerts;
    mainWindow()->openProduct(productWithID(mathematics), false);
    ASSERT_EQ(alerts.count(), 1);
    EXPECT_EQ(alerts.texts()[0],
        QString("Begrenset funksjonalitet etter feil\nKunne ikke åpne denne boka som normalt grunnet feil i en "
                "PDF-komponent. En alternativ måte vil bli forsøkt i stedet med begrenset funksjonalitet."));
    EXPECT_EQ(alerts.buttons()[0], QStringList({"OK"}));
    BookViewerWindowController* viewer = viewerOf(mathematics);
    ASSERT_NE(viewer, nullptr);
    EXPECT_NE(viewer->altView(), nullptr);
    EXPECT_EQ(viewer->pdfDocument(), nullptr);
}

TEST_F(ViewerWindowTest, ClosingRightAfterTheBookShowsLeavesThePendingJumpsNothingToDo)
{
    signIn();
    writeBookFile(1021, catalogueBook(1021));
    edition(1021)->setDownloaded(true);
    edition(1021)->setCurrentPage(6);
    mainWindow()->openProduct(productWithID(mathematics), false);
    QPointer<BookViewerWindowController> viewer = viewerOf(mathematics);
    ASSERT_FALSE(viewer.isNull());
    // Closing before the delayed jump to page 6 stores the page actually shown, which is 1.
    viewer->performClose();
    // Closed before the jump: the page shown was the first.
    EXPECT_EQ(edition(1021)->currentPage(), 1);
    // After the jump delay and the deferred deletes, the controller is gone. The stored page is
    // still 1 and nothing is left unsaved.
    passOpeningJumps();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(viewer.isNull());
    EXPECT_EQ(edition(1021)->currentPage(), 1);
    EXPECT_FALSE(delegate->managedObjectContext()->hasChanges());
}

TEST_F(ViewerWindowTest, ClosingInTheChooserKeepsNoPageAndASecondViewerIsLeftAlone)
{
    signIn();
    edition(1011)->setCurrentPage(4);
    BookViewerWindowController* choosing = openChooser(mountain);
    // In the chooser no page is shown, so saving keeps the stored page 4.
    choosing->saveLastUsedPageNumber();
    EXPECT_EQ(edition(1011)->currentPage(), 4);

    BookViewerWindowController* reading = openBook(mathematics);
    ASSERT_NE(reading, nullptr);
    passOpeningJumps();
    reading->setCurrentToolMode(2);
    reading->pdfView()->goToPage(5);
    choosing->performClose();
    EXPECT_EQ(edition(1011)->currentPage(), 4);
    // Closing one window leaves the other as it was.
    EXPECT_EQ(reading->currentPageNumber(), 6);
    // Only the reading viewer remains open after the chooser closes.
    EXPECT_EQ(mainWindow()->bookViewerWindowControllers().size(), 1u);
}
