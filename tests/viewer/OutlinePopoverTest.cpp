/*
 * Builds outline controllers from generated PDFs, flat lists and the viewer's own book, then
 * checks the rows they list and the pages a chosen row reports. Choices stands in for the window
 * as the delegate and records each reported page. collectRows walks the model itself rather than
 * the view, so every level is listed whether or not it is expanded. clickRow drives the tree with
 * real mouse clicks, so a choice goes through the view's own selection handling.
 */
#include "model/Book.h"
#include "model/Product.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/ui/Popover.h"
#include "tests/support/OutlinePdf.h"
#include "tests/viewer/ViewerFixture.h"
#include "viewer/BookViewerWindowController.h"
#include "viewer/OutlineItemModel.h"
#include "viewer/OutlineViewController.h"
#include "viewer/OutlineViewControllerDelegate.h"

#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// What the outline reports, as the window hears it.
struct Choices : OutlineViewControllerDelegate {
    // Every report in order, so choosing the same row twice shows up as two entries.
    std::vector<qint32> pages;
    void outlineViewControllerDidSelectPageNumber(OutlineViewController*, qint32 pageNumber) override
    {
        pages.push_back(pageNumber);
    }
    // Page indexes pass through unchanged, so the numbers these tests expect are the outline's
    // own.
    qint32 outlineViewControllerIndexForPage(OutlineViewController*, int pageIndex) override { return pageIndex; }
};

struct Row {
    QString title;
    int depth;
    bool expandable;
    // The defaulted equality lets a whole tree be checked against an expected vector of rows in
    // one comparison.
    bool operator==(const Row&) const = default;
};

// Every row of the tree with every level opened, depth first.
void collectRows(const QAbstractItemModel* model, const QModelIndex& parent, int depth, std::vector<Row>& rows)
{
    // rowCount on the model fetches children that were never expanded, so unopened levels are
    // listed too.
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        rows.push_back({index.data().toString(), depth, model->hasChildren(index)});
        collectRows(model, index, depth + 1, rows);
    }
}

std::vector<Row> allRows(const OutlineViewController* controller)
{
    std::vector<Row> rows;
    // The invisible root has depth 1 for its children; the deep case below compares that depth
    // with maximumDepth.
    collectRows(controller->outlineView()->model(), {}, 1, rows);
    return rows;
}

std::unique_ptr<OutlineViewController> outlineOf(const QString& path, OutlineViewControllerDelegate* delegate)
{
    const std::unique_ptr<platform::PdfDocument> document = platform::PdfDocument::open(path);
    EXPECT_TRUE(document);
    // The document goes before the rows are read: the entries keep what they read from.
    return std::unique_ptr<OutlineViewController>(
        document ? OutlineViewController::withPDFOutline(document->outline(), delegate) : nullptr);
}

void clickRow(QTreeView* view, const QModelIndex& index)
{
    // Scrolling first keeps visualRect inside the viewport, so the click lands on the row and not
    // off screen.
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

} // namespace

TEST(OutlineViewController, HostileOutlinesListInBoundedRowsWithTitlesOnOneShortLine)
{
    using Entry = OutlinePdf::Entry;
    const QString huge(1'000'000, QLatin1Char('x'));
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        std::vector<Row> rows; // empty: checked by the bounds below instead
    };
    const std::vector<Case> cases = {
        {"siblings and children in a cycle",
         OutlinePdf::cycles(),
         {{"A", 1, true}, {"B", 2, false}, {"B", 1, true}, {"A", 2, false}}},
        {"nested ten thousand levels deep", OutlinePdf::nesting(10'000), {}},
        {"a title of a million characters",
         {Entry{huge, 1}},
         {{QString(500, QLatin1Char('x')) + QChar(0x2026), 1, false}}},
        {"a title over several lines", {Entry{"Kapittel\n1\t\t slutt\r", 1}}, {{"Kapittel 1 slutt", 1, false}}},
        {"no outline", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutlinePdf file(3, c.entries);
        Choices choices;
        const auto controller = outlineOf(file.path(), &choices);
        ASSERT_TRUE(controller);
        const std::vector<Row> rows = allRows(controller.get());
        // Only the deep case has neither expected rows nor an empty outline, so it alone is
        // checked by its bounds.
        if (!c.rows.empty() || c.entries.empty()) {
            EXPECT_EQ(rows, c.rows);
            continue;
        }
        // The deep one: one row per level, down to the deepest level read.
        ASSERT_EQ(rows.size(), size_t(platform::PdfOutlineItem::maximumDepth));
        EXPECT_EQ(rows.back().title, QString("Nivå %1").arg(platform::PdfOutlineItem::maximumDepth));
        EXPECT_EQ(rows.back().depth, platform::PdfOutlineItem::maximumDepth);
        EXPECT_FALSE(rows.back().expandable);
    }
}

TEST(OutlineViewController, ChoosingAnEntryReportsItsPageEachTimeAndALinkOnlyEntryLeadsNowhere)
{
    OutlinePdf file(
        4, {{"Kapittel 1", 2, -1, 1, 3}, {"Nettside", 0, -1, 2}, {"Kapittel 2", 4}, {"Kapittel 1, del 2", 3, 0}});
    Choices choices;
    const auto controller = outlineOf(file.path(), &choices);
    ASSERT_TRUE(controller);
    controller->resize(330, 430);
    controller->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.get()));
    QTreeView* view = controller->outlineView();
    const QAbstractItemModel* model = view->model();
    ASSERT_EQ(model->rowCount(), 3);

    clickRow(view, model->index(2, 0));
    // The same row chosen again reports its page again, giving the second 4.
    clickRow(view, model->index(2, 0));
    // The link-only entry reports nothing, so no page lies between the 4s and the 3.
    clickRow(view, model->index(1, 0));
    view->expand(model->index(0, 0));
    clickRow(view, model->index(0, 0, model->index(0, 0)));
    EXPECT_EQ(choices.pages, std::vector<qint32>({4, 4, 3}));
    // The expected selection is empty after the clicks, which is why a repeated click still counts
    // as a new choice.
    EXPECT_TRUE(view->selectionModel()->selectedIndexes().isEmpty());
}

TEST(OutlineViewController, AFlatListShowsOneLevelAndReportsTheEntriesPages)
{
    Choices choices;
    const std::unique_ptr<OutlineViewController> controller(
        OutlineViewController::withDictionaries({{"Forord", 1}, {"Kapittel 1", 3}, {"Stikkord", 120}}, &choices));
    EXPECT_EQ(allRows(controller.get()),
              std::vector<Row>({{"Forord", 1, false}, {"Kapittel 1", 1, false}, {"Stikkord", 1, false}}));
    controller->resize(330, 430);
    controller->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.get()));
    QTreeView* view = controller->outlineView();
    clickRow(view, view->model()->index(2, 0));
    clickRow(view, view->model()->index(0, 0));
    // Choosing the same row twice in a row reports both times, giving the final pair of 1s.
    clickRow(view, view->model()->index(0, 0));
    EXPECT_EQ(choices.pages, std::vector<qint32>({120, 1, 1}));

    // An empty list still yields a controller, one with no rows.
    const std::unique_ptr<OutlineViewController> empty(OutlineViewController::withDictionaries({}, &choices));
    EXPECT_TRUE(allRows(empty.get()).empty());
}

class OutlinePopoverTest : public ViewerFixture { };

TEST_F(OutlinePopoverTest, TheBooksNestedChaptersListAndChoosingOneGoesToItsPage)
{
    signIn();
    productWithID(mathematics)->mostRecentlyUsedBook()->setCurrentPage(1);
    BookViewerWindowController* viewer = openBook(mathematics);
    ASSERT_NE(viewer, nullptr);
    waitPast(450);

    viewer->outlineButton()->click();
    ASSERT_TRUE(viewer->outlinePopover()->isShown());
    // The popover shows the outline at the same 330 by 430 that the standalone tests give the
    // controller.
    EXPECT_EQ(viewer->outlineViewController()->size(), QSize(330, 430));
    QTreeView* view = viewer->outlineViewController()->outlineView();
    const QAbstractItemModel* model = view->model();
    std::vector<Row> top;
    for (int row = 0; row < model->rowCount(); ++row)
        top.push_back({model->index(row, 0).data().toString(), 1, model->hasChildren(model->index(row, 0))});
    EXPECT_EQ(top,
              std::vector<Row>({{"Tittelside", 1, false},
                                {"Kapittel 1", 1, true},
                                {"Kapittel 2", 1, true},
                                {"Kapittel 3", 1, true},
                                {"Kapittel 4", 1, true}}));

    const QModelIndex chapter2 = model->index(2, 0);
    view->expand(chapter2);
    ASSERT_EQ(model->rowCount(chapter2), 1);
    const QModelIndex part2 = model->index(0, 0, chapter2);
    EXPECT_EQ(part2.data().toString(), QString("Kapittel 2, del 2"));
    clickRow(view, part2);
    EXPECT_EQ(viewer->currentPageNumber(), 5);
    clickRow(view, model->index(1, 0));
    EXPECT_EQ(viewer->currentPageNumber(), 2);
    // Moving elsewhere first checks that choosing the row already chosen still goes back to its
    // page.
    viewer->gotoPageNumber(7);
    clickRow(view, model->index(1, 0));
    EXPECT_EQ(viewer->currentPageNumber(), 2);
    // Choosing an entry leaves the popover open.
    EXPECT_TRUE(viewer->outlinePopover()->isShown());
}
