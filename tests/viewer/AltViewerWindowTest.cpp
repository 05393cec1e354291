#include "model/Book.h"
#include "model/Bookmark.h"
#include "model/Product.h"
#include "platform/ui/Popover.h"
#include "tests/support/AlertWatcher.h"
#include "tests/support/ImageInk.h"
#include "tests/support/PdfFixture.h"
#include "tests/support/RawPdf.h"
#include "tests/viewer/PageKeys.h"
#include "tests/viewer/ViewerFixture.h"
#include "viewer/AltPDFView.h"
#include "viewer/BookViewerWindowController.h"
#include "viewer/BookmarksViewController.h"
#include "viewer/ColorButton.h"
#include "viewer/ModPDFView.h"
#include "viewer/NumericTextField.h"
#include "viewer/OutlineViewController.h"
#include "windows/MainWindowWindowController.h"

#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <cmath>

// The stand-in's "Været i Norge" (product 104, edition 1041): twelve A5 pages whose page tree counts none, so
// that the page view finds no first page and the window shows the book in the second engine's view.
class AltViewerWindowTest : public ViewerFixture
{
protected:
    static constexpr qint32 weather = 104;
    static constexpr qint32 weatherBook = 1041;

    Book* edition() const { return productWithID(weather)->mostRecentlyUsedBook(); }

    // Opens the product with its book file on disk as a click does, the alert answered; the window as it is
    // right after the alert, before the page to open is shown.
    BookViewerWindowController* openWithFile(const QByteArray& bytes)
    {
        QFile file(bookFile(weatherBook));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        edition()->setDownloaded(true);
        mainWindow()->openProduct(productWithID(weather), false);
        return viewerOf(weather);
    }

    // ... and waits until the page to open shows.
    BookViewerWindowController* openWeather()
    {
        BookViewerWindowController* viewer = openWithFile(catalogueBook(weatherBook));
        EXPECT_NE(viewer, nullptr);
        if (viewer) {
            EXPECT_TRUE(waitFor([viewer] { return !viewer->pageNumberTextField()->text().isEmpty(); }));
        }
        return viewer;
    }

    static QToolButton* button(BookViewerWindowController* viewer, const char* name)
    {
        return viewer->window()->findChild<QToolButton*>(QString::fromLatin1(name));
    }

    static void typePage(BookViewerWindowController* viewer, const QString& text)
    {
        NumericTextField* field = viewer->pageNumberTextField();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    AlertWatcher alerts;
};

TEST_F(AltViewerWindowTest, TheAlertComesFirstThenTheSecondEnginesViewWithItsReducedToolsAndThePageAfterAPause)
{
    signIn();
    edition()->setCurrentPage(5);
    BookViewerWindowController* viewer = openWithFile(catalogueBook(weatherBook));
    ASSERT_NE(viewer, nullptr);
    ASSERT_EQ(alerts.count(), 1);
    EXPECT_EQ(alerts.texts()[0],
        QString("Begrenset funksjonalitet etter feil\nKunne ikke åpne denne boka som normalt grunnet feil i en "
                "PDF-komponent. En alternativ måte vil bli forsøkt i stedet med begrenset funksjonalitet."));
    EXPECT_EQ(alerts.buttons()[0], QStringList({ "OK" }));

    ASSERT_NE(viewer->altView(), nullptr);
    EXPECT_EQ(viewer->pdfDocument(), nullptr);
    EXPECT_EQ(viewer->altView()->pageCount(), 12);
    EXPECT_TRUE(viewer->navBar()->isVisible());
    EXPECT_FALSE(viewer->chooseLanguageView()->isVisible());
    EXPECT_FALSE(viewer->pdfView()->isVisible());
    for (const char* hidden : { "ellipseButton", "rectangleButton", "stickyButton", "searchButton", "audioButton",
             "fitPageWidthButton", "fitViewerButton" }) {
        SCOPED_TRACE(hidden);
        EXPECT_FALSE(button(viewer, hidden)->isVisible());
    }
    EXPECT_FALSE(viewer->colorButton()->isVisible());
    EXPECT_FALSE(viewer->window()->findChild<QWidget*>("audioMenu")->isVisible());
    EXPECT_TRUE(viewer->outlineButton()->isVisible());
    EXPECT_TRUE(viewer->bookmarksButton()->isVisible());
    EXPECT_TRUE(viewer->pageNumberTextField()->isEnabled());
    EXPECT_NE(viewer->outlinePopover(), nullptr);
    EXPECT_NE(viewer->bookmarksPopover(), nullptr);
    EXPECT_EQ(viewer->searchPopover(), nullptr);
    EXPECT_EQ(viewer->colorPopover(), nullptr);

    // The grey scroll area covers the page view's place, the page at its top left.
    QScrollArea* scroll = viewer->altScrollView();
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(scroll->isVisible());
    EXPECT_EQ(scroll->parentWidget(), viewer->pdfView()->parentWidget());
    EXPECT_EQ(scroll->palette().color(QPalette::Window), QColor::fromRgbF(0.43f, 0.43f, 0.43f));
    EXPECT_EQ(scroll->alignment(), Qt::AlignLeft | Qt::AlignTop);
    EXPECT_EQ(scroll->widget(), viewer->altImageView());

    // Nothing is shown until the pause after the alert has passed.
    EXPECT_TRUE(viewer->altImageView()->pixmap().isNull());
    EXPECT_EQ(viewer->pageNumberTextField()->text(), QString());
    ASSERT_TRUE(waitFor([viewer] { return !viewer->altImageView()->pixmap().isNull(); }));
    EXPECT_EQ(viewer->altView()->getCurrentPageIndex(), 4);
    EXPECT_EQ(viewer->pageNumberTextField()->text(), QString("5"));
    EXPECT_EQ(viewer->currentPageNumber(), 5);
    EXPECT_EQ(alerts.count(), 1);
}

// The page opens fitted into the window, with no scroll bars, at one pixel of the image per device pixel; zooming
// goes on from there by steps of 0.5, and the page then scrolls.
TEST_F(AltViewerWindowTest, OpeningOnPageOneFillsTheFieldAndFitsThePageIntoTheWindowAtOnePixelPerDevicePixel)
{
    signIn();
    BookViewerWindowController* viewer = openWeather();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->pageNumberTextField()->text(), QString("1"));
    EXPECT_EQ(viewer->currentPageString(), QString("1"));
    QLabel* image = viewer->altImageView();
    QScrollArea* scroll = viewer->altScrollView();
    const qreal scale = image->devicePixelRatioF();
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
        EXPECT_EQ(scale, qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
    }
    const QSize shown = image->pixmap().size();
    const QSize room = scroll->viewport()->size() * scale;
    EXPECT_TRUE(viewer->altView()->fitsPage());
    EXPECT_LE(shown.width(), room.width());
    EXPECT_LE(shown.height(), room.height());
    EXPECT_TRUE(shown.width() >= room.width() - 2 || shown.height() >= room.height() - 2)
        << shown.width() << "x" << shown.height() << " in " << room.width() << "x" << room.height();
    // An A5 page: 420 x 595 points.
    EXPECT_EQ(shown, QSize(int(420 * viewer->altView()->zoomFactor()), int(595 * viewer->altView()->zoomFactor())));
    EXPECT_EQ(image->size(), QSize(int(std::trunc(shown.width() / scale)), int(std::trunc(shown.height() / scale))));
    for (QScrollBar* bar : { scroll->horizontalScrollBar(), scroll->verticalScrollBar() }) {
        EXPECT_EQ(bar->maximum(), 0);
        EXPECT_FALSE(bar->isVisible());
    }

    // Two steps in: to the second step of 0.5 above the fitted zoom.
    const double fitted = viewer->altView()->zoomFactor();
    button(viewer, "zoomInButton")->click();
    button(viewer, "zoomInButton")->click();
    const double zoom = std::min((std::floor(fitted / 0.5) + 2) * 0.5, AltPDFView::maximumZoom);
    EXPECT_EQ(viewer->altView()->zoomFactor(), zoom);
    const QSize zoomed(int(420 * zoom), int(595 * zoom));
    EXPECT_EQ(image->pixmap().size(), zoomed);
    EXPECT_EQ(image->size(), QSize(int(std::trunc(zoomed.width() / scale)), int(std::trunc(zoomed.height() / scale))));
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(viewer->pageNumberTextField()->text(), QString("1"));
}

// Fitted, the whole page is in view: Page Down and Space go on to the next page and Page Up back to the previous
// one. A new size of the window fits the page anew, until the reader zooms.
TEST_F(AltViewerWindowTest, AFittedPageTurnsWithPageDownAndSpaceAndFollowsTheWindowsSize)
{
    signIn();
    BookViewerWindowController* viewer = openWeather();
    ASSERT_NE(viewer, nullptr);
    QScrollArea* scroll = viewer->altScrollView();
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_TRUE(scroll->hasFocus());
    const PageKeys keys(viewer, scroll, bar);
    keys.press(Qt::Key_PageDown, 2, 0);
    keys.press(Qt::Key_Space, 3, 0);
    keys.press(Qt::Key_PageDown, 4, 0);
    keys.press(Qt::Key_PageUp, 3, 0);

    QLabel* image = viewer->altImageView();
    for (QSize size : { QSize(900, 640), QSize(1200, 960) }) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        const QSize before = image->size();
        viewer->window()->resize(size);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_NE(image->size(), before);
        const QSize view = scroll->viewport()->size();
        EXPECT_TRUE(image->width() >= view.width() - 2 || image->height() >= view.height() - 2);
        EXPECT_LE(image->width(), view.width());
        EXPECT_LE(image->height(), view.height());
        EXPECT_EQ(bar->maximum(), 0);
        keys.press(Qt::Key_PageDown, 4, 0);
        keys.press(Qt::Key_PageUp, 3, 0);
    }

    button(viewer, "zoomOutButton")->click();
    const QSize zoomed = image->size();
    viewer->window()->resize(QSize(1000, 800));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(image->size(), zoomed);
}

// The page field and the buttons go to the second engine's view, which keeps every page inside the book.
TEST_F(AltViewerWindowTest, ThePageFieldAndTheButtonsNavigateWithinTheBook)
{
    signIn();
    BookViewerWindowController* viewer = openWeather();
    ASSERT_NE(viewer, nullptr);
    struct Step {
        const char* action;
        std::function<void()> run;
        qint32 page;
        QString field;
    };
    const Step steps[] = {
        { "next", [&] { button(viewer, "nextPageButton")->click(); }, 2, "2" },
        { "typing 7", [&] { typePage(viewer, "7"); }, 7, "7" },
        { "typing 99", [&] { typePage(viewer, "99"); }, 12, "12" },
        { "typing 3", [&] { typePage(viewer, "3"); }, 3, "3" },
        { "typing a number beyond 32 bits", [&] { typePage(viewer, "99999999999"); }, 12, "12" },
        { "next on the last page", [&] { button(viewer, "nextPageButton")->click(); }, 12, "12" },
        { "typing 99 on the last page", [&] { typePage(viewer, "99"); }, 12, "99" },
        { "typing 0", [&] { typePage(viewer, "0"); }, 1, "1" },
        { "typing 0 on the first page", [&] { typePage(viewer, "0"); }, 1, "0" },
        { "previous on the first page", [&] { button(viewer, "previousPageButton")->click(); }, 1, "0" },
        { "typing 12", [&] { typePage(viewer, "12"); }, 12, "12" },
        { "previous", [&] { button(viewer, "previousPageButton")->click(); }, 11, "11" },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.action);
        step.run();
        EXPECT_EQ(viewer->currentPageNumber(), step.page);
        EXPECT_EQ(viewer->pageNumberTextField()->text(), step.field);
    }
    viewer->performClose();
    EXPECT_EQ(edition()->currentPage(), 11);
}

TEST_F(AltViewerWindowTest, TheOutlineIsAFlatListOfTheTopLevelAndBookmarksWorkAsInThePageView)
{
    signIn();
    BookViewerWindowController* viewer = openWeather();
    ASSERT_NE(viewer, nullptr);
    viewer->outlineButton()->click();
    ASSERT_TRUE(viewer->outlinePopover()->isShown());
    QTreeView* tree = viewer->outlineViewController()->outlineView();
    QStringList titles;
    for (int row = 0; row < tree->model()->rowCount(); ++row) {
        const QModelIndex index = tree->model()->index(row, 0);
        titles << index.data().toString();
        EXPECT_FALSE(tree->model()->hasChildren(index));
    }
    EXPECT_EQ(titles,
        QStringList(
            { "Tittelside", "Kapittel 1", "Kapittel 2", "Kapittel 3", "Kapittel 4", "Kapittel 5", "Kapittel 6" }));
    // Kapittel 3 opens on page 6; choosing it twice goes there both times.
    for (int time = 0; time < 2; ++time) {
        const QModelIndex chapter = tree->model()->index(3, 0);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(chapter).center());
        EXPECT_EQ(viewer->currentPageNumber(), 6);
        EXPECT_EQ(viewer->pageNumberTextField()->text(), QString("6"));
        viewer->gotoPageNumber(1);
    }
    viewer->outlinePopover()->close();

    viewer->gotoPageNumber(9);
    viewer->bookmarksButton()->click();
    ASSERT_TRUE(viewer->bookmarksPopover()->isShown());
    BookmarksViewController* bookmarks = viewer->bookmarksViewController();
    bookmarks->bookmarkTitleField()->setText("Polarnatt");
    bookmarks->addBookmarkButton()->click();
    ASSERT_EQ(bookmarks->bookmarks().size(), 1u);
    EXPECT_EQ(bookmarks->bookmarks()[0]->pageNumber(), 9);
    EXPECT_EQ(bookmarks->bookmarks()[0]->parentBookID(), weatherBook);
    viewer->gotoPageNumber(2);
    QTableWidget* table = bookmarks->tableView();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(0, 0)).center());
    EXPECT_EQ(viewer->currentPageNumber(), 9);
    EXPECT_EQ(viewer->pageNumberTextField()->text(), QString("9"));
}

TEST_F(AltViewerWindowTest, ToolModesAreIgnoredAndTheToolsStayHidden)
{
    signIn();
    BookViewerWindowController* viewer = openWeather();
    ASSERT_NE(viewer, nullptr);
    for (qint32 mode : { 1, 2, 3, 0 }) {
        viewer->setCurrentToolMode(mode);
        EXPECT_EQ(viewer->currentToolMode(), 0);
    }
    button(viewer, "nextPageButton")->click();
    viewer->outlineButton()->click();
    EXPECT_FALSE(viewer->colorButton()->isVisible());
    EXPECT_FALSE(viewer->ellipseButton()->isVisible());
}

// The scroll area takes the page view's place in the window's layout and follows the window's size with it.
TEST_F(AltViewerWindowTest, ResizingTheWindowKeepsTheScrollAreaOverThePageViewsPlace)
{
    signIn();
    BookViewerWindowController* viewer = openWeather();
    ASSERT_NE(viewer, nullptr);
    QWidget* content = viewer->altScrollView()->parentWidget();
    for (QSize size : { QSize(700, 600), QSize(1000, 760) }) {
        viewer->window()->resize(size);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(viewer->altScrollView()->geometry(),
            content->contentsRect().marginsRemoved(content->layout()->contentsMargins()));
    }
}

// A file in which neither engine finds a page is a book that cannot be opened: no alternative is promised, and
// the window takes the path of a file that is no PDF at all, with its alert, and closes.
TEST_F(AltViewerWindowTest, ABookInWhichNeitherEngineFindsAPageIsABookThatCannotBeOpened)
{
    signIn();
    ASSERT_EQ(openWithFile("<html><body>Dette er ingen bok.</body></html>"), nullptr);
    ASSERT_EQ(alerts.count(), 1);
    const QString cannotBeOpened = alerts.texts()[0];

    PdfFixture fixture(3);
    QByteArray noPages = fixture.bytes();
    noPages.replace("/Count 3", "/Count 0");
    noPages.replace("/Kids [", "/Kids [] /Old [");
    // Cut off after its first part, which lists two pages and ends in a trailer, as a file arranged for reading
    // over the network begins: the page engine finds no pages, the second engine counts two but reads none.
    const QByteArray cutBeforeItsPages = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                                         "2 0 obj\n<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>\nendobj\n"
                                         "trailer\n<< /Size 5 /Root 1 0 R >>\n";
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = { { "no pages", noPages }, { "cut before its pages", cutBeforeItsPages } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = alerts.count();
        const qint32 lastRead = edition()->currentPage();
        EXPECT_EQ(openWithFile(c.bytes), nullptr);
        ASSERT_EQ(alerts.count(), before + 1);
        EXPECT_EQ(alerts.texts().back(), cannotBeOpened);
        EXPECT_TRUE(mainWindow()->bookViewerWindowControllers().empty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Nothing waits to show a page later.
        QTest::qWait(300);
        EXPECT_EQ(alerts.count(), before + 1);
        EXPECT_TRUE(QFile::exists(bookFile(weatherBook)));
        EXPECT_TRUE(edition()->downloaded());
        EXPECT_EQ(edition()->currentPage(), lastRead);
    }
}

// The keyboard reads the book as in the page view: Right and Left turn the page; the arrows scroll a line and
// Page Up, Page Down and Space a screen, and at the end of the page go on to the next page's top, at its start
// back to the previous page's end.
TEST_F(AltViewerWindowTest, TheKeysReadTheBookScrollingEachPageAndTurningItAtEitherEnd)
{
    signIn();
    BookViewerWindowController* viewer = openWeather();
    ASSERT_NE(viewer, nullptr);
    QScrollArea* scroll = viewer->altScrollView();
    QScrollBar* bar = scroll->verticalScrollBar();
    while (bar->maximum() < 2 * bar->pageStep() && viewer->altView()->zoomFactor() < AltPDFView::maximumZoom)
        button(viewer, "zoomInButton")->click();
    ASSERT_TRUE(scroll->hasFocus());
    EXPECT_EQ(viewer->pageCountLabel()->text(), QString("av 12"));
    const PageKeys keys(viewer, scroll, bar);
    keys.press(Qt::Key_Right, 2, 0);
    keys.press(Qt::Key_Right, 3, 0);
    keys.press(Qt::Key_Left, 2, 0);
    ASSERT_NO_FATAL_FAILURE(keys.readAcross(5));
    // Home and End go to the first and the last page from its top, also from within the first page.
    keys.press(Qt::Key_End, 12, 0);
    EXPECT_FALSE(button(viewer, "nextPageButton")->isEnabled());
    keys.press(Qt::Key_Home, 1, 0);
    EXPECT_FALSE(button(viewer, "previousPageButton")->isEnabled());
    EXPECT_TRUE(button(viewer, "nextPageButton")->isEnabled());
    bar->setValue(bar->pageStep());
    keys.press(Qt::Key_Home, 1, 0);

    // Neither end of the book leads further; with a modifier held a key turns no page.
    viewer->gotoPageNumber(12);
    bar->setValue(bar->maximum());
    keys.press(Qt::Key_Space, 12, bar->maximum());
    keys.press(Qt::Key_Right, 12, bar->maximum());
    viewer->gotoPageNumber(1);
    bar->setValue(0);
    keys.press(Qt::Key_Up, 1, 0);
    keys.press(Qt::Key_Left, 1, 0);
    QTest::keyClick(scroll, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(viewer->currentPageNumber(), 1);
}

// A file whose page tree claims 100,000 pages and holds one: the page engine finds none, the second engine counts
// them all and draws the first. Any other page shows the notice in its place, never the first page under another
// number, and the notice is what assistive technology reads for the page.
TEST_F(AltViewerWindowTest, APageTheSecondEngineCannotDrawShowsANoticeNeverTheLastPageDrawn)
{
    signIn();
    const QByteArray text = "BT /F1 60 Tf 40 200 Td (Side en) Tj ET";
    BookViewerWindowController* viewer
        = openWithFile(rawPdf({ "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 100000 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
            ">> >>",
            "<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text + "\nendstream",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>" }));
    ASSERT_NE(viewer, nullptr);
    ASSERT_NE(viewer->altView(), nullptr);
    ASSERT_EQ(viewer->altView()->pageCount(), 100000);
    ASSERT_TRUE(waitFor([viewer] { return !viewer->pageNumberTextField()->text().isEmpty(); }));
    QLabel* image = viewer->altImageView();
    const QImage first = image->pixmap().toImage();
    ASSERT_EQ(image->accessibleName(), QString());
    // The words of the first page.
    ASSERT_GT(inkAround(first, QPoint(int(first.width() * 0.35), int(first.height() * 0.45)), 20), 100);

    QScrollArea* scroll = viewer->altScrollView();
    const struct {
        const char* step;
        std::function<void()> run;
        QString field;
        bool notice;
    } steps[] = {
        { "typing 31", [&] { typePage(viewer, QStringLiteral("31")); }, "31", true },
        { "End", [&] { QTest::keyClick(scroll, Qt::Key_End); }, "100000", true },
        { "Home", [&] { QTest::keyClick(scroll, Qt::Key_Home); }, "1", false },
        { "next", [&] { button(viewer, "nextPageButton")->click(); }, "2", true },
        { "previous", [&] { button(viewer, "previousPageButton")->click(); }, "1", false },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        step.run();
        scroll->setFocus();
        EXPECT_EQ(viewer->pageNumberTextField()->text(), step.field);
        const QImage shown = image->pixmap().toImage();
        EXPECT_EQ(shown.size(), first.size());
        if (step.notice) {
            EXPECT_NE(shown, first);
            EXPECT_EQ(image->accessibleName(), QStringLiteral("Denne siden kan ikke vises."));
            EXPECT_GT(inkAround(shown, QPoint(shown.width() / 2, shown.height() / 2), 20), 100);
            EXPECT_EQ(shown.pixel(8, 8), qRgb(255, 255, 255));
            EXPECT_EQ(shown.pixel(shown.width() - 8, shown.height() - 8), qRgb(255, 255, 255));
        } else {
            EXPECT_EQ(shown, first);
            EXPECT_EQ(image->accessibleName(), QString());
        }
    }
}
