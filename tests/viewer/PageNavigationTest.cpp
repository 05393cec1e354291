/*
 * Tests page navigation in the book viewer, mostly on the nine-page mathematics book. The tests
 * cover typing in the page field, Escape, the keys and actions that turn or scroll pages, fitting
 * and zoom, clearing the selection and tool, and mapping points between page and view space. Each
 * test signs in and opens a book through the fixture, then waits out delayed jumps with
 * `waitPast`. It drives the controller directly or with `QTest` events and checks the page number,
 * the field's text and the view's state. Pages are 1-based for `gotoPageNumber` and 0-based for
 * the view and the PDF document.
 */
#include "model/Book.h"
#include "model/Product.h"
#include "platform/pdf/PdfDocument.h"
#include "tests/viewer/PageKeys.h"
#include "tests/viewer/ViewerFixture.h"
#include "tools/standin/SampleLibrary.h"
#include "viewer/BookViewerWindowController.h"
#include "viewer/ModPDFView.h"
#include "viewer/NumericTextField.h"
#include "windows/MainWindowWindowController.h"

#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

class PageNavigationTest : public ViewerFixture
{
protected:
    // The mathematics book (nine pages) shown on its first page.
    BookViewerWindowController* openMathematics()
    {
        signIn();
        // Sets the book's current page before opening it, so the viewer starts on page 1.
        productWithID(mathematics)->mostRecentlyUsedBook()->setCurrentPage(1);
        BookViewerWindowController* viewer = openBook(mathematics);
        // `EXPECT` rather than `ASSERT`, because gtest's `ASSERT` macros only work in functions
        // returning void; the callers assert on the result instead.
        EXPECT_NE(viewer, nullptr);
        // Past the delayed jumps to the page to open.
        waitPast(450);
        return viewer;
    }

    // Select-all then Backspace empties the field even when `text` is empty, so an empty entry is
    // committed as empty by Return.
    static void typeIntoPageField(BookViewerWindowController* viewer, const QString& text)
    {
        NumericTextField* field = viewer->pageNumberTextField();
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
};

TEST_F(PageNavigationTest, ThePageFieldGoesToTypedPagesAndCorrectsNumbersOutsideTheBook)
{
    BookViewerWindowController* viewer = openMathematics();
    ASSERT_NE(viewer, nullptr);
    // Counts page changes so that the final step can show that retyping the shown page emits none.
    QSignalSpy changes(viewer->pdfView(), &platform::PageView::pageChanged);
    struct Case {
        QString typed;
        // The page and the field at once, then after the corrections' delay.
        int pageAtOnce;
        QString fieldAtOnce;
        int pageLater;
        QString fieldLater;
    };
    // An out-of-range entry leaves the page where it was at once, while the field keeps the text;
    // after the delay, anything below 1 goes to 1 and anything beyond 9 goes to 9. For example,
    // "0" after "9" keeps page 9, then becomes 1, and "12a" is kept as "12" and so ends at 9.
    const std::vector<Case> cases = {
        { "5", 5, "5", 5, "5" },
        { "9", 9, "9", 9, "9" },
        { "0", 9, "0", 1, "1" },
        { "99", 1, "99", 9, "9" },
        { "000", 9, "000", 1, "1" },
        { "12a", 1, "12", 9, "9" },
        { "4", 4, "4", 4, "4" },
        // An empty entry names the page shown again.
        { "", 4, "4", 4, "4" },
        // Numbers beyond 32 bits, and beyond 64, are beyond the book's end like any other.
        { "2147483647", 4, "2147483647", 9, "9" },
        { "4", 4, "4", 4, "4" },
        { "2147483648", 4, "2147483648", 9, "9" },
        { "4", 4, "4", 4, "4" },
        { "99999999999", 4, "99999999999", 9, "9" },
        { "4", 4, "4", 4, "4" },
        { "123456789012345678901234567890", 4, "123456789012345678901234567890", 9, "9" },
        { "4", 4, "4", 4, "4" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        typeIntoPageField(viewer, c.typed);
        EXPECT_EQ(viewer->currentPageNumber(), c.pageAtOnce);
        EXPECT_EQ(viewer->pageNumberTextField()->text(), c.fieldAtOnce);
        // Lets the corrections' delay pass before the later values are checked.
        waitPast(60);
        EXPECT_EQ(viewer->currentPageNumber(), c.pageLater);
        EXPECT_EQ(viewer->pageNumberTextField()->text(), c.fieldLater);
        // After a correction, the controller's page string agrees with the field.
        EXPECT_EQ(viewer->currentPageString(), c.fieldLater);
    }

    // The number of the page shown changes nothing.
    changes.clear();
    typeIntoPageField(viewer, "4");
    waitPast(60);
    // No `pageChanged` signal is emitted when the number typed is the page already shown.
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(viewer->currentPageNumber(), 4);
}

// Escape gives up what was typed: the field names the page shown again, and a click on the page afterwards goes to
// no other page. Beside the field stands the number of pages.
TEST_F(PageNavigationTest, EscapeInThePageFieldRestoresThePageShownAndTheBooksLengthStandsBesideIt)
{
    BookViewerWindowController* viewer = openMathematics();
    ASSERT_NE(viewer, nullptr);
    viewer->gotoPageNumber(3);
    NumericTextField* field = viewer->pageNumberTextField();
    const QLabel* count = viewer->pageCountLabel();
    // The count label ends with the book's nine pages.
    EXPECT_EQ(count->text(), QString("av 9"));
    EXPECT_TRUE(count->isVisible());
    // The label starts right of the field and their vertical extents overlap, so the two share a
    // row.
    EXPECT_GT(count->geometry().left(), field->geometry().right());
    EXPECT_TRUE(
        count->geometry().top() < field->geometry().bottom() && field->geometry().top() < count->geometry().bottom());

    // The click focuses the field, Ctrl+A selects its text and "5" replaces it; Escape then
    // discards the 5.
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QStringLiteral("5"));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(field->text(), QString("3"));
    EXPECT_EQ(viewer->currentPageString(), QString("3"));
    EXPECT_FALSE(field->hasFocus());
    QWidget* page = viewer->pdfView()->viewport();
    // A click on the page, followed by the delay, would reveal a discarded 5 that was still
    // applied later.
    QTest::mouseClick(page, Qt::LeftButton, {}, page->rect().center());
    waitPast(60);
    EXPECT_EQ(viewer->currentPageNumber(), 3);
    EXPECT_EQ(field->text(), QString("3"));
}

TEST_F(PageNavigationTest, LettersNeverStayInThePageField)
{
    BookViewerWindowController* viewer = openMathematics();
    ASSERT_NE(viewer, nullptr);
    NumericTextField* field = viewer->pageNumberTextField();
    field->setFocus();
    field->clear();
    // The letter is dropped as it is typed, so the digits on either side join into 12.
    QTest::keyClicks(field, "1a2");
    EXPECT_EQ(field->text(), QString("12"));
    field->clear();
    // Text inserted directly is filtered too: the letter, the minus and the digit from another
    // script are all dropped. The "b" typed afterwards adds nothing.
    field->insert(QStringLiteral("x7-٣"));
    QTest::keyClicks(field, "b");
    EXPECT_EQ(field->text(), QString("7"));
}

TEST_F(PageNavigationTest, ABookOfOnePageShowsItsNumberAfterACorrection)
{
    // Adds a product holding one book to the service's catalog, so that `openBook(104)` can find
    // it.
    service->catalog().add(standin::SampleLibrary::product(104, "Ett ark", "Ola Nordmann", Qt::darkGreen,
        { standin::SampleLibrary::book(1041, "Ett ark", "Ola Nordmann", "Bokmål", 1) }));
    signIn();
    BookViewerWindowController* viewer = openBook(104);
    ASSERT_NE(viewer, nullptr);
    waitPast(450);
    // Both a number beyond the end (7) and one below the start (0) are corrected to 1, the only
    // page.
    for (const QString& typed : { QStringLiteral("7"), QStringLiteral("0") }) {
        typeIntoPageField(viewer, typed);
        waitPast(60);
        EXPECT_EQ(viewer->pageNumberTextField()->text(), QString("1"));
    }
}

TEST_F(PageNavigationTest, NextAndPreviousStopAtTheEndsAndTheArrowKeysTurnPages)
{
    BookViewerWindowController* viewer = openMathematics();
    ASSERT_NE(viewer, nullptr);
    ModPDFView* view = viewer->pdfView();
    // Previous on page 1 stays on page 1; likewise, Next on page 9 stays on page 9.
    viewer->actionPreviousPage();
    EXPECT_EQ(viewer->currentPageNumber(), 1);
    viewer->actionNextPage();
    EXPECT_EQ(viewer->currentPageNumber(), 2);
    EXPECT_EQ(viewer->pageNumberTextField()->text(), QString("2"));
    viewer->gotoPageNumber(9);
    viewer->actionNextPage();
    EXPECT_EQ(viewer->currentPageNumber(), 9);

    QTest::keyClick(view, Qt::Key_Left);
    EXPECT_EQ(viewer->currentPageNumber(), 8);
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(viewer->currentPageNumber(), 9);
    // With a modifier held a key is no page command; past the last page there is none.
    for (auto [key, modifiers] :
        std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> { { Qt::Key_Left, Qt::ShiftModifier },
            { Qt::Key_Left, Qt::ControlModifier }, { Qt::Key_Left, Qt::AltModifier }, { Qt::Key_Up, Qt::ShiftModifier },
            { Qt::Key_Down, Qt::NoModifier }, { Qt::Key_Space, Qt::NoModifier } }) {
        // Each of these keys is checked on page 9 and must leave it there.
        QTest::keyClick(view, key, modifiers);
        EXPECT_EQ(viewer->currentPageNumber(), 9);
    }
    // A number outside the book leaves the view where it is.
    for (qint32 outside : { 0, 10, -1, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max() })
        viewer->gotoPageNumber(outside);
    EXPECT_EQ(viewer->currentPageNumber(), 9);
}

// A page taller than the view: the arrows scroll it a line and Page Up, Page Down and Space a screen; at its end
// the next page shows from its top, at its start the previous page from its end.
TEST_F(PageNavigationTest, OnePageAtATimeTheKeysScrollThePageAndTurnItAtEitherEnd)
{
    BookViewerWindowController* viewer = openMathematics();
    ASSERT_NE(viewer, nullptr);
    ModPDFView* view = viewer->pdfView();
    QScrollBar* bar = view->verticalScrollBar();
    // Zooms in until the page is at least two screens tall, as `readAcross` asserts, or until no
    // further zoom is possible.
    while (bar->maximum() < 2 * bar->pageStep() && view->canZoomIn())
        viewer->actionZoomIn();
    // Gives the view the keyboard focus, as a reader's keys would find it.
    view->setFocus();
    const PageKeys keys(viewer, view, bar);
    // A fatal failure inside a helper only returns from that helper; this macro stops the test
    // too. Page 4 has neighbours on both sides.
    ASSERT_NO_FATAL_FAILURE(keys.readAcross(4));
    // No page before the first.
    viewer->gotoPageNumber(1);
    // At the top of page 1, Up and Page Up neither scroll nor turn the page.
    keys.press(Qt::Key_Up, 1, 0);
    keys.press(Qt::Key_PageUp, 1, 0);
}

TEST_F(PageNavigationTest, FitsKeepThePageAndZoomMovesInStepsWithinBounds)
{
    BookViewerWindowController* viewer = openMathematics();
    ASSERT_NE(viewer, nullptr);
    ModPDFView* view = viewer->pdfView();
    viewer->gotoPageNumber(5);
    // The book opens showing single pages scaled automatically.
    EXPECT_EQ(view->displayMode(), platform::PageLayout::SinglePage);
    EXPECT_TRUE(view->autoScales());

    // Fitting the width switches to a continuous layout that still scales itself, and the page
    // stays 5.
    viewer->actionFitPageWidth();
    EXPECT_EQ(view->displayMode(), platform::PageLayout::SinglePageContinuous);
    EXPECT_TRUE(view->autoScales());
    EXPECT_EQ(viewer->currentPageNumber(), 5);
    const double width = view->scaleFactor();
    // The whole-page fit is no larger than the width fit.
    viewer->actionFitViewer();
    EXPECT_EQ(view->displayMode(), platform::PageLayout::SinglePage);
    EXPECT_EQ(viewer->currentPageNumber(), 5);
    EXPECT_LE(view->scaleFactor(), width);

    const double fitted = view->scaleFactor();
    // A manual zoom ends automatic scaling and scales up from the fitted factor.
    viewer->actionZoomIn();
    EXPECT_FALSE(view->autoScales());
    EXPECT_GT(view->scaleFactor(), fitted);
    EXPECT_EQ(viewer->currentPageNumber(), 5);
    // Twenty steps in, and later thirty steps out, are enough to reach the bounds; the scale then
    // stays clamped exactly at them.
    for (int i = 0; i < 20; ++i)
        viewer->actionZoomIn();
    EXPECT_DOUBLE_EQ(view->scaleFactor(), platform::PageLayout::maximumScale());
    for (int i = 0; i < 30; ++i)
        viewer->actionZoomOut();
    EXPECT_DOUBLE_EQ(view->scaleFactor(), platform::PageLayout::minimumScale());
    EXPECT_EQ(viewer->currentPageNumber(), 5);
}

TEST_F(PageNavigationTest, EveryChangeOfPageClearsTheTextSelectionAndTheTool)
{
    BookViewerWindowController* viewer = openMathematics();
    ASSERT_NE(viewer, nullptr);
    platform::PdfSelection selection;
    selection.addRect(0, QRectF(50, 400, 100, 20));
    viewer->pdfView()->setCurrentSelection(selection);
    // A selection on page index 0 and tool mode 2 are set, so that turning the page has something
    // to clear.
    viewer->setCurrentToolMode(2);
    viewer->gotoNextPage();
    EXPECT_TRUE(viewer->pdfView()->currentSelection().isEmpty());
    EXPECT_EQ(viewer->currentToolMode(), 0);
}

TEST_F(PageNavigationTest, APointOnThePageWithAnOffsetCropBoxMapsToItsPageSpaceAndBack)
{
    signIn();
    BookViewerWindowController* viewer = openBook(mountain);
    ASSERT_NE(viewer, nullptr);
    waitPast(450);
    viewer->gotoPageNumber(4);
    ModPDFView* view = viewer->pdfView();
    // Index 3 is the fourth page, the one just shown.
    const platform::PdfPageGeometry& page = viewer->pdfDocument()->pageGeometry(3);
    // The crop box sits 30 by 40 points inside a larger media box, so mapping must use the crop
    // box and not the media box.
    ASSERT_EQ(page.cropBox, QRectF(30, 40, 420, 595));
    ASSERT_EQ(page.mediaBox, QRectF(0, 0, 480, 660));

    // The heading "Kapittel 2" starts 50 points right of the crop box's left edge, on the baseline 530
    // points above its bottom.
    const QPointF heading(30 + 50, 40 + 530);
    const QPointF shown = view->convertFromPage(heading, 3);
    EXPECT_EQ(view->pageAt(shown, false), 3);
    // The crop box's top-left corner (30, 40+595 = 635) and its bottom-right corner (30+420 = 450,
    // 40) are mapped to the screen.
    const QRectF pageOnScreen(view->convertFromPage(QPointF(30, 635), 3), view->convertFromPage(QPointF(450, 40), 3));
    const double scale = view->scaleFactor();
    // The distances on screen are the page distances times the scale, to within half a pixel.
    EXPECT_NEAR(pageOnScreen.width(), 420 * scale, 0.5);
    EXPECT_NEAR(shown.x() - pageOnScreen.left(), 50 * scale, 0.5);
    EXPECT_NEAR(pageOnScreen.bottom() - shown.y(), 530 * scale, 0.5);
    // Mapping back returns the original point to within 1e-6.
    const QPointF back = view->convertToPage(shown, 3);
    EXPECT_NEAR(back.x(), heading.x(), 1e-6);
    EXPECT_NEAR(back.y(), heading.y(), 1e-6);

    // The text there is the heading.
    const auto words = viewer->pdfDocument()->textBoxes(3);
    const auto first = std::find_if(words.begin(), words.end(), [](const auto& w) { return w.text == "Kapittel"; });
    ASSERT_NE(first, words.end());
    // The word's bounds are grown by 6 on the smaller-y edge and by 1 elsewhere. A point on the
    // baseline, 2 points into the word, then falls inside them.
    EXPECT_TRUE(first->bounds.adjusted(-1, -6, 1, 1).contains(heading + QPointF(2, 0)));
    // Beside the page there is no page, unless the nearest is asked for.
    EXPECT_EQ(view->pageAt(QPointF(2, 2), false), -1);
    EXPECT_EQ(view->pageAt(QPointF(2, 2), true), 3);
}
