// What a screen reader finds in the viewer: the chooser, a shown book with its toolbar, every popover, the
// colour panel, the audio menu and the second engine's view.
#include "platform/pdf/PdfDocument.h"
#include "platform/ui/Popover.h"
#include "tests/support/AccessibleTree.h"
#include "tests/support/AlertWatcher.h"
#include "tests/viewer/AnnotationFixture.h"
#include "viewer/BookViewerWindowController.h"
#include "viewer/BookmarksViewController.h"
#include "viewer/ColorButton.h"
#include "viewer/ModPDFView.h"
#include "viewer/NumericTextField.h"
#include "viewer/SearchViewController.h"
#include "windows/MainWindowWindowController.h"

#include "model/Book.h"
#include "model/Product.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

class ViewerAccessibilityTest : public AnnotationFixture
{
protected:
    QToolButton* toolButton(const char* name) const { return viewer->window()->findChild<QToolButton*>(name); }

    // Every control of the popover's window has a name; returns the tree for closer looks.
    static AccessibleTree walkPopover(platform::Popover* popover)
    {
        EXPECT_TRUE(popover && popover->isShown());
        AccessibleTree tree(popover->window());
        EXPECT_EQ(tree.unnamedControls().join('\n').toStdString(), "");
        EXPECT_GT(tree.controls(), 0);
        return tree;
    }
};

TEST_F(ViewerAccessibilityTest, TheChoosersLanguagePopupIsNamedByItsLabel)
{
    signIn();
    viewer = openChooser(mountain);
    const AccessibleTree tree(viewer->window());
    EXPECT_EQ(tree.unnamedControls().join('\n').toStdString(), "");
    EXPECT_EQ(tree.of(viewer->chooseLanguagePopupButton()).label, QStringLiteral("Språk:"));
    EXPECT_EQ(tree.of(viewer->startDownloadButton()).name, QStringLiteral("Åpne boka"));
    EXPECT_EQ(tree.of(viewer->downloadProgressIndicator()).name, QStringLiteral("Nedlasting av boka"));
}

TEST_F(ViewerAccessibilityTest, EveryControlOfAShownBookItsPopoversAndItsAudioMenuHasANorwegianName)
{
    openOffsetPage();
    const AccessibleTree reading(viewer->window());
    EXPECT_EQ(reading.unnamedControls().join('\n').toStdString(), "");
    const std::vector<std::pair<QWidget*, QString>> named {
        { toolButton("zoomOutButton"), QStringLiteral("Zoom ut") },
        { toolButton("zoomInButton"), QStringLiteral("Zoom inn") },
        { toolButton("previousPageButton"), QStringLiteral("Forrige side") },
        { toolButton("nextPageButton"), QStringLiteral("Neste side") },
        { viewer->pageNumberTextField(), QStringLiteral("Sidenummer") },
        { viewer->audioButton(), QStringLiteral("Lyd") },
        { viewer->pdfView(), QStringLiteral("Boksider") },
        { viewer->colorButton(), QStringLiteral("Farge") },
    };
    for (const auto& [widget, name] : named) {
        SCOPED_TRACE(widget->objectName().toStdString());
        EXPECT_EQ(reading.of(widget).name.toStdString(), name.toStdString());
    }
    // The tooltip says the same at more length, and gives the shortcut.
    EXPECT_EQ(reading.of(toolButton("zoomInButton")).description, QStringLiteral("Zoom inn (Ctrl++)"));
    EXPECT_EQ(reading.of(viewer->pageNumberTextField()).description,
        QStringLiteral("Skriv et sidenummer og trykk Enter. Første side: Ctrl+Home, siste side: Ctrl+End."));

    // Popovers with rows in them: a bookmark, the hits of a search, the book's outline.
    viewer->bookmarksButton()->click();
    viewer->bookmarksViewController()->findChild<QPushButton*>("addBookmarkButton")->click();
    walkPopover(viewer->bookmarksPopover());
    viewer->bookmarksPopover()->close();

    viewer->searchButton()->click();
    auto* field = viewer->searchViewController()->findChild<QLineEdit*>("searchField");
    QTest::keyClicks(field, QStringLiteral("fjell"));
    QTest::keyClick(field, Qt::Key_Return);
    auto* hits = viewer->searchViewController()->findChild<QTableWidget*>("tableView");
    ASSERT_TRUE(waitFor([hits] { return hits->rowCount() > 0; }));
    walkPopover(viewer->searchPopover());
    viewer->searchPopover()->close();

    viewer->outlineButton()->click();
    walkPopover(viewer->outlinePopover());
    viewer->outlinePopover()->close();

    viewer->colorButton()->click();
    const AccessibleTree colours = walkPopover(viewer->colorPopover());
    QStringList swatches;
    for (const auto& button : colours.withRole(QAccessible::Button))
        swatches.append(button.name);
    EXPECT_EQ(swatches, QStringList({ "Rød", "Gul", "Grønn", "Blå" }));
    viewer->colorPopover()->close();

    Annotation* note = addAnnotation(5, QRectF(100, 300, 22, 22));
    viewer->openStickyNotePopover(note, QPointF(200, 200));
    walkPopover(viewer->stickyNotePopover());
    viewer->stickyNotePopover()->close();

    viewer->audioButton()->click();
    ASSERT_TRUE(viewer->audioMenu()->isVisible());
    const AccessibleTree listening(viewer->window());
    EXPECT_EQ(listening.unnamedControls().join('\n').toStdString(), "");
    EXPECT_EQ(listening.of(viewer->audioMenuPopupButton()).label, QStringLiteral("Les opp:"));
}

// The window is a frame named by its title, as the library's is; a button is named by the label it shows, whether
// the label or its icon shows; the tool in use is a toggle that is on, and a control that can do nothing now says so.
TEST_F(ViewerAccessibilityTest, TheWindowIsAFrameWithItsTitleAndItsButtonsSayWhatTheyAreAndWhatTheyCanDo)
{
    openOffsetPage();
    QWidget* window = viewer->window();
    const AccessibleTree library(mainWindow()->window());
    EXPECT_EQ(library.of(mainWindow()->window()).role, QAccessible::Window);
    const AccessibleTree::Found frame = AccessibleTree(window).of(window);
    EXPECT_EQ(frame.role, QAccessible::Window);
    EXPECT_EQ(frame.name, productWithID(mountain)->title());

    // A voice names a button by what it sees on it.
    for (int width : { 1400, window->minimumWidth() }) {
        window->resize(width, window->height());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const AccessibleTree tree(window);
        for (QToolButton* button : viewer->navBar()->findChildren<QToolButton*>()) {
            if (!button->text().front().isLetter())
                continue;
            SCOPED_TRACE(testing::Message() << button->text().toStdString() << " at " << width);
            EXPECT_TRUE(tree.of(button).name.startsWith(button->text())) << tree.of(button).name.toStdString();
        }
    }

    // The tool in use is on, the others off; none says it is disabled.
    const auto toolStates = [&] {
        const AccessibleTree tree(window);
        QString states;
        for (QToolButton* tool : { viewer->ellipseButton(), viewer->rectangleButton(), viewer->stickyButton() }) {
            const QAccessible::State state = tree.of(tool).state;
            EXPECT_TRUE(state.checkable);
            EXPECT_FALSE(state.disabled);
            states += state.checked ? QLatin1Char('1') : QLatin1Char('0');
        }
        return states;
    };
    EXPECT_EQ(toolStates(), QString("000"));
    QTest::mouseClick(viewer->rectangleButton(), Qt::LeftButton);
    EXPECT_EQ(toolStates(), QString("010"));
    QTest::mouseClick(viewer->ellipseButton(), Qt::LeftButton);
    EXPECT_EQ(toolStates(), QString("100"));
    QTest::mouseClick(viewer->ellipseButton(), Qt::LeftButton);
    EXPECT_EQ(toolStates(), QString("000"));

    // What the page and zoom controls can do, on the first page, inside the book, on the last, at either end of
    // the zoom.
    const auto disabled = [&] {
        const AccessibleTree tree(window);
        QString states;
        for (const char* name : { "previousPageButton", "nextPageButton", "zoomOutButton", "zoomInButton" })
            states += tree.of(toolButton(name)).state.disabled ? QLatin1Char('x') : QLatin1Char('-');
        return states;
    };
    const auto clickUntilDisabled = [&](const char* name) {
        for (int i = 0; i < 40 && toolButton(name)->isEnabled(); ++i)
            QTest::mouseClick(toolButton(name), Qt::LeftButton);
    };
    EXPECT_EQ(disabled(), QString("----"));
    clickUntilDisabled("previousPageButton");
    EXPECT_EQ(viewer->currentPageNumber(), 1);
    EXPECT_EQ(disabled(), QString("x---"));
    clickUntilDisabled("nextPageButton");
    EXPECT_EQ(viewer->currentPageNumber(), viewer->pdfDocument()->pageCount());
    EXPECT_EQ(disabled(), QString("-x--"));
    clickUntilDisabled("zoomInButton");
    EXPECT_DOUBLE_EQ(view->scaleFactor(), platform::PageLayout::maximumScale());
    EXPECT_EQ(disabled(), QString("-x-x"));
    // A step back, and the zoom can go in again.
    viewer->actionZoomOut();
    EXPECT_EQ(disabled(), QString("-x--"));
    clickUntilDisabled("zoomOutButton");
    EXPECT_DOUBLE_EQ(view->scaleFactor(), platform::PageLayout::minimumScale());
    EXPECT_EQ(disabled(), QString("-xx-"));
    // A fit brings the zoom inside its ends again.
    viewer->actionFitViewer();
    EXPECT_EQ(disabled(), QString("-x--"));
}

TEST_F(ViewerAccessibilityTest, TheSecondEnginesViewIsNamedAsThePageViewIs)
{
    signIn();
    // "Været i Norge": its page tree counts no page, and the page view finds no first page.
    {
        QFile file(bookFile(1041));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(catalogueBook(1041));
    }
    productWithID(104)->mostRecentlyUsedBook()->setDownloaded(true);
    AlertWatcher alerts;
    mainWindow()->openProduct(productWithID(104), false);
    viewer = viewerOf(104);
    ASSERT_NE(viewer, nullptr);
    ASSERT_NE(viewer->altScrollView(), nullptr);
    const AccessibleTree tree(viewer->window());
    EXPECT_EQ(tree.unnamedControls().join('\n').toStdString(), "");
    EXPECT_EQ(tree.of(viewer->altScrollView()).name, QStringLiteral("Boksider"));
}
