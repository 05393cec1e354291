#include "model/Book.h"
#include "model/Product.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/ui/Popover.h"
#include "tests/viewer/ViewerFixture.h"
#include "tools/standin/PdfWriter.h"
#include "tools/standin/SampleLibrary.h"
#include "viewer/BookViewerWindowController.h"
#include "viewer/ModPDFView.h"
#include "viewer/SearchViewController.h"
#include "windows/MainWindowWindowController.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

namespace {

// Product ID each test registers its own book under; the book inside it always has ID 1051.
constexpr qint32 searchBook = 105;

// Nine pages whose words differ in case and hold the Norwegian letters.
QByteArray searchBookPdf()
{
    // Entries are in page order, so the fifth entry is what the rows call "Side 5": "fjellet"
    // twice there and "FJELLET" once on the ninth gives the expected 2 and 1 hits.
    const std::vector<QStringList> pages = {
        {"Søkeboka"},
        {"Blåbær vokser i skogen.", "Vi plukket BLÅBÆR i går."},
        {"Øya ligger ute i havet."},
        {"Ingen treff her."},
        {"Fjellet er høyt og fjellet er bratt."},
        {"Åse og Ærlige Ørjan"},
        {"Smør på brødet."},
        {"Tom side."},
        {"Ved FJELLET bor det folk."},
    };
    standin::PdfWriter writer;
    for (const QStringList& lines : pages) {
        // An A5 page in points, the same size the hyphenation test names a5.
        const int page = writer.addPage(QRectF(0, 0, 420, 595));
        // Baselines count down because page coordinates grow upward: the first line sits at 500,
        // the second at 476.
        double baseline = 500;
        for (const QString& line : lines) {
            writer.addText(page, {50, baseline}, 14, line);
            baseline -= 24;
        }
    }
    return writer.document();
}

void press(SearchViewController* search, const QString& text)
{
    // Goes through the field and the button rather than calling the controller directly, so the
    // button's own checks apply, such as an empty field doing nothing.
    search->searchField()->setText(text);
    search->searchButton()->click();
}

bool waitForEnd(SearchViewController* search)
{
    // Polls for up to ten seconds and returns false on a timeout, which every caller turns into a
    // failed ASSERT.
    return QTest::qWaitFor([search] { return !search->isFinding(); }, 10000);
}

// The same places on the page, to within a hundredth of a point.
void expectSamePlaces(const std::vector<QRectF>& actual, const std::vector<QRectF>& expected)
{
    // Sizes are asserted first so the loop never indexes past the shorter vector; a failure here
    // returns only from this helper, not from the test.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].left(), expected[i].left(), 0.01);
        EXPECT_NEAR(actual[i].right(), expected[i].right(), 0.01);
        EXPECT_NEAR(actual[i].top(), expected[i].top(), 0.01);
        EXPECT_NEAR(actual[i].bottom(), expected[i].bottom(), 0.01);
    }
}

} // namespace

class SearchPopoverTest : public ViewerFixture {
protected:
    // Takes a sample catalogue book, swaps in the given PDF and page count, and adds it as a
    // one-book product; each test does this before signing in.
    void addProduct(qint32 productID, qint32 bookID, const QString& title, QByteArray pdf, int pageCount)
    {
        standin::CatalogBook book
            = standin::SampleLibrary::book(bookID, title, QStringLiteral("Ola Nordmann"), QStringLiteral("Bokmål"), 1);
        book.pdf = std::move(pdf);
        book.numberOfPages = pageCount;
        service->catalog().add(
            standin::SampleLibrary::product(productID, title, QStringLiteral("Ola Nordmann"), Qt::darkBlue, {book}));
    }

    // The nine-page book shown, with its search popover open.
    BookViewerWindowController* openSearchBook()
    {
        addProduct(searchBook, 1051, QStringLiteral("Søkeboka"), searchBookPdf(), 9);
        signIn();
        return openWithSearch(searchBook);
    }

    // The book shown, with its search popover open.
    BookViewerWindowController* openWithSearch(qint32 productID)
    {
        BookViewerWindowController* viewer = openBook(productID);
        // EXPECT rather than ASSERT, since this helper returns a value; the nullptr it returns
        // makes the caller's ASSERT_NE stop the test.
        EXPECT_NE(viewer, nullptr);
        if (!viewer)
            return nullptr;
        waitPast(450);
        viewer->searchButton()->click();
        EXPECT_TRUE(viewer->searchPopover()->isShown());
        return viewer;
    }
};

TEST_F(SearchPopoverTest, FindsEveryPageWithItsCountWhateverTheCaseOfTheLetters)
{
    BookViewerWindowController* viewer = openSearchBook();
    ASSERT_NE(viewer, nullptr);
    SearchViewController* search = viewer->searchViewController();
    // The popover's content is expected at a fixed 300 by 300.
    EXPECT_EQ(search->size(), QSize(300, 300));
    // Each query is paired with the rows it must give, as page label and hit count; lower and
    // upper case forms expect the same rows, including æ, ø and å, and a phrase found nowhere
    // expects an empty table.
    const std::vector<std::pair<QString, Rows>> cases = {
        {"fjellet", {{"Side 5", "2 treff"}, {"Side 9", "1 treff"}}},
        {"FJELLET", {{"Side 5", "2 treff"}, {"Side 9", "1 treff"}}},
        {"blåbær", {{"Side 2", "2 treff"}}},
        {"BLÅBÆR", {{"Side 2", "2 treff"}}},
        {"øya", {{"Side 3", "1 treff"}}},
        {"ØYA", {{"Side 3", "1 treff"}}},
        {"ærlige ørjan", {{"Side 6", "1 treff"}}},
        {"ÅSE", {{"Side 6", "1 treff"}}},
        {"på", {{"Side 7", "1 treff"}}},
        {"finnes ikke", {}},
    };
    for (const auto& [text, rows] : cases) {
        SCOPED_TRACE(text.toStdString());
        press(search, text);
        ASSERT_TRUE(waitForEnd(search));
        EXPECT_EQ(rowsOf(search->tableView()), rows);
        // One result item per row, and each item holds exactly as many selections as the hit count
        // its row shows.
        ASSERT_EQ(search->searchResultItems().size(), rows.size());
        for (const SearchResultItem& item : search->searchResultItems())
            EXPECT_EQ(int(item.selections().size()), item.numberOfResults());
    }
}

TEST_F(SearchPopoverTest, TheControlsRestWhileSearchingAndANewSearchEmptiesTheListFirst)
{
    BookViewerWindowController* viewer = openSearchBook();
    ASSERT_NE(viewer, nullptr);
    SearchViewController* search = viewer->searchViewController();
    press(search, QStringLiteral("fjellet"));
    ASSERT_TRUE(waitForEnd(search));
    ASSERT_EQ(rowsOf(search->tableView()).size(), 2u);

    // An empty field does nothing: the list stays.
    press(search, QStringLiteral(""));
    // With an empty field no search starts, so the earlier two rows must still be listed.
    EXPECT_FALSE(search->isFinding());
    EXPECT_EQ(rowsOf(search->tableView()).size(), 2u);

    press(search, QStringLiteral("blåbær"));
    // Straight after the click the search is running, both controls are disabled and the old rows
    // are already gone.
    EXPECT_TRUE(search->isFinding());
    EXPECT_FALSE(search->searchButton()->isEnabled());
    EXPECT_FALSE(search->searchField()->isEnabled());
    EXPECT_TRUE(rowsOf(search->tableView()).empty());
    // Pressing again while it runs changes nothing.
    search->searchField()->setText(QStringLiteral("øya"));
    search->actionSearch();
    ASSERT_TRUE(waitForEnd(search));
    EXPECT_EQ(rowsOf(search->tableView()), Rows({{"Side 2", "2 treff"}}));
    EXPECT_TRUE(search->searchButton()->isEnabled());
    EXPECT_TRUE(search->searchField()->isEnabled());

    // The results stay while the popover is closed, and are there when it opens again.
    viewer->searchPopover()->close();
    viewer->searchButton()->click();
    EXPECT_EQ(rowsOf(search->tableView()), Rows({{"Side 2", "2 treff"}}));
}

TEST_F(SearchPopoverTest, ChoosingAResultShowsItsPageWithEveryHitHighlightedAndChoosingAgainAddsNone)
{
    BookViewerWindowController* viewer = openSearchBook();
    ASSERT_NE(viewer, nullptr);
    SearchViewController* search = viewer->searchViewController();
    press(search, QStringLiteral("Fjellet"));
    ASSERT_TRUE(waitForEnd(search));
    // Reference rectangles taken straight from the document for zero-based page 4, which the
    // viewer shows as page 5.
    const std::vector<QRectF> hits = viewer->pdfDocument()->search(4, QStringLiteral("fjellet"));
    ASSERT_EQ(hits.size(), 2u);

    QTableWidget* table = search->tableView();
    // Choices 0 and 1 click the same row twice, so the second must not add rectangles to the
    // selection; choice 2 first moves to page 1, so the click must also bring the page back.
    for (int choice = 0; choice < 3; ++choice) {
        SCOPED_TRACE(choice);
        if (choice == 2)
            viewer->gotoPageNumber(1);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(0, 0)).center());
        EXPECT_EQ(viewer->currentPageNumber(), 5);
        const platform::PdfSelection& shown = viewer->pdfView()->currentSelection();
        EXPECT_EQ(shown.pages(), std::vector<int>({4}));
        expectSamePlaces(shown.rectsOnPage(4), hits);
        // After each choice the table holds no selected row.
        EXPECT_TRUE(table->selectionModel()->selectedRows().isEmpty());
    }
    // The result keeps its hits as found.
    expectSamePlaces(search->searchResultItems()[0].selections()[0].rectsOnPage(4), {hits[0]});
}

TEST_F(SearchPopoverTest, RowsArriveWhileTheSearchRunsAndClosingTheWindowStopsIt)
{
    // The sample library's 400-page PDF makes the search long enough to watch rows arrive and to
    // close the window mid-search.
    addProduct(searchBook, 1051, QStringLiteral("Lang bok"),
               standin::SampleLibrary::book(1051, QStringLiteral("Lang bok"), QStringLiteral("Ola Nordmann"),
                                            QStringLiteral("Bokmål"), 400)
                   .pdf,
               400);
    signIn();
    BookViewerWindowController* viewer = openWithSearch(searchBook);
    ASSERT_NE(viewer, nullptr);
    // QPointer because closing the window may destroy the controller; the check after the close
    // reads it only if it still exists.
    QPointer<SearchViewController> search = viewer->searchViewController();
    std::vector<bool> findingAtEachNewRow;
    // Using the controller as the connection's context drops the lambda along with the controller.
    QObject::connect(search->tableView()->model(), &QAbstractItemModel::rowsInserted, search,
                     [&] { findingAtEachNewRow.push_back(search->isFinding()); });
    press(search, QStringLiteral("fjellet"));
    ASSERT_TRUE(waitForEnd(search));
    ASSERT_FALSE(findingAtEachNewRow.empty());
    // The first row was inserted while the search was still finding, so rows appear incrementally
    // rather than all at the end.
    EXPECT_TRUE(findingAtEachNewRow.front());
    // One row per page with a hit: 399 of the 400 pages.
    EXPECT_EQ(search->tableView()->rowCount(), 399);

    press(search, QStringLiteral("fjellet"));
    ASSERT_TRUE(search->isFinding());
    viewer->performClose();
    EXPECT_FALSE(search && search->isFinding());
    EXPECT_EQ(viewerOf(searchBook), nullptr);
    // Whatever the worker had posted finds nothing to reach.
    QTest::qWait(200);
    EXPECT_TRUE(mainWindow()->bookViewerWindowControllers().empty());
}

TEST_F(SearchPopoverTest, AWordBrokenOverALineIsOneHitAndChoosingItsRowPaintsEveryPart)
{
    standin::PdfWriter writer;
    const QRectF a5(0, 0, 420, 595);
    writer.addText(writer.addPage(a5), {50, 500}, 14, QStringLiteral("Brutte ord"));
    const int page = writer.addPage(a5);
    // The word is split as "fjel-" at the end of one line and "let" at the start of the next, with
    // an unbroken "fjellet" later on the second line.
    writer.addText(page, {50, 500}, 14, QStringLiteral("Vi gikk opp på fjel-"));
    writer.addText(page, {50, 476}, 14, QStringLiteral("let, og fjellet var høyt."));
    addProduct(searchBook, 1051, QStringLiteral("Brutte ord"), writer.document(), 2);
    signIn();
    BookViewerWindowController* viewer = openWithSearch(searchBook);
    ASSERT_NE(viewer, nullptr);
    SearchViewController* search = viewer->searchViewController();
    press(search, QStringLiteral("fjellet"));
    ASSERT_TRUE(waitForEnd(search));
    EXPECT_EQ(rowsOf(search->tableView()), Rows({{"Side 2", "2 treff"}}));
    ASSERT_EQ(search->searchResultItems().size(), 1u);
    const std::vector<platform::PdfSelection>& hits = search->searchResultItems()[0].selections();
    ASSERT_EQ(hits.size(), 2u);
    // The broken word is one hit made of two rectangles, one per line; the unbroken word is a
    // single rectangle.
    EXPECT_EQ(hits[0].rectsOnPage(1).size(), 2u);
    EXPECT_EQ(hits[1].rectsOnPage(1).size(), 1u);

    QTableWidget* table = search->tableView();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(0, 0)).center());
    EXPECT_EQ(viewer->currentPageNumber(), 2);
    ModPDFView* view = viewer->pdfView();
    const std::vector<QRectF> parts = view->currentSelection().rectsOnPage(1);
    // Choosing the row selects both hits at once: three rectangles on zero-based page 1.
    ASSERT_EQ(parts.size(), 3u);
    // The highlight tints every part blue, the word's head on one line and its tail on the next.
    const auto tinted = [&](const QImage& image, const QRectF& part) {
        // Samples the pixel at the part's centre after converting it from page to view
        // coordinates, and counts it tinted when blue exceeds red by more than 20.
        const QColor colour = image.pixelColor(view->convertFromPage(part.center(), 1).toPoint());
        return colour.blue() - colour.red() > 20;
    };
    // The same spot is grabbed with and without the selection, so the tint is shown to come from
    // the highlight and not from the page.
    const QImage highlighted = view->viewport()->grab().toImage();
    view->clearSelection();
    const QImage plain = view->viewport()->grab().toImage();
    for (const QRectF& part : parts) {
        EXPECT_TRUE(tinted(highlighted, part));
        EXPECT_FALSE(tinted(plain, part));
    }
    // In page coordinates a larger top is higher on the page, so the head of the word lies on the
    // line above its tail.
    EXPECT_GT(parts[0].top(), parts[1].top());
}
