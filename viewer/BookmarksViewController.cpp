/*
 * Runs the bookmarks popover for one user and one edition, with m_bookmarks holding the sorted
 * bookmarks that back each row of the table. reloadData rebuilds that list and the table together,
 * and every addition or deletion calls it before scheduling a save. A delete from the row menu and
 * a delete from the Delete key go through the same action; m_clickedRow tells actionDeleteBookmark
 * which row is meant and is -1 outside those calls. Selecting a row reports the bookmark to the
 * delegate and then clears the selection.
 */
#include "viewer/BookmarksViewController.h"

#include "app/AppDelegate.h"
#include "model/Book.h"
#include "model/Bookmark.h"
#include "model/User.h"
#include "platform/store/ObjectContext.h"
#include "platform/ui/NorwegianLanguage.h"
#include "ui_BookmarksViewController.h"
#include "viewer/BookmarksViewControllerDelegate.h"

#include <QAction>
#include <QFocusEvent>
#include <QMenu>

#include <algorithm>

namespace {

// Column indices of the table, used both for the header's resize modes and for placing the items.
enum Column { BookmarkNameColumn, BookmarkPageColumn };

// The title a bookmark gets when the field is empty.
const QString defaultTitle = QStringLiteral("Bokmerke");

} // namespace

BookmarksViewController::BookmarksViewController(User* user, Book* book, BookmarksViewControllerDelegate* delegate)
    : m_ui(new Ui::BookmarksViewController)
    , m_user(user)
    , m_book(book)
    , m_delegate(delegate)
{
    m_ui->setupUi(this);
    QHeaderView* header = m_ui->tableView->horizontalHeader();
    // The name column takes the spare width; the page column is only as wide as its numbers.
    header->setSectionResizeMode(BookmarkNameColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(BookmarkPageColumn, QHeaderView::ResizeToContents);
    platform::NorwegianLanguage::nameClearButton(m_ui->bookmarkTitleField);
    connect(m_ui->addBookmarkButton, &QPushButton::clicked, this, [this] { actionAddBookmark(); });
    connect(m_ui->bookmarkTitleField, &QLineEdit::returnPressed, this, [this] { actionAddBookmark(); });
    connect(m_ui->tableView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { showRowMenu(position); });
    // The row menu's command, also on the Delete key for the row the keyboard is on.
    m_deleteAction = new QAction(QStringLiteral("Slett bokmerke"), m_ui->tableView);
    m_deleteAction->setShortcut(QKeySequence::Delete);
    // Limited to the table, so Delete in the title field still edits text there.
    m_deleteAction->setShortcutContext(Qt::WidgetShortcut);
    m_ui->tableView->addAction(m_deleteAction);
    connect(m_deleteAction, &QAction::triggered, this, [this] {
        // With no row menu open the action came from the key, so the table's current row is used
        // for the call and then reset.
        const bool fromKey = m_clickedRow < 0;
        if (fromKey)
            m_clickedRow = m_ui->tableView->currentIndex().row();
        actionDeleteBookmark();
        if (fromKey)
            m_clickedRow = -1;
    });
    connect(m_ui->tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableViewSelectionDidChange(); });
    reloadData();
}

BookmarksViewController::~BookmarksViewController()
{
    delete m_ui;
}

void BookmarksViewController::focusInEvent(QFocusEvent* event)
{
    m_ui->bookmarkTitleField->setFocus(event->reason());
}

QTableWidget* BookmarksViewController::tableView() const
{
    return m_ui->tableView;
}

QLineEdit* BookmarksViewController::bookmarkTitleField() const
{
    return m_ui->bookmarkTitleField;
}

QPushButton* BookmarksViewController::addBookmarkButton() const
{
    return m_ui->addBookmarkButton;
}

void BookmarksViewController::reloadData()
{
    // With no user or no book the table is emptied.
    m_bookmarks = m_user && m_book ? m_user->bookmarksForBook(m_book) : std::vector<Bookmark*>();
    // Stable, so bookmarks with the same page and title keep the order the store gave them.
    std::stable_sort(m_bookmarks.begin(), m_bookmarks.end(), [](const Bookmark* a, const Bookmark* b) {
        if (a->pageNumber() != b->pageNumber())
            return a->pageNumber() < b->pageNumber();
        return a->title() < b->title();
    });
    QTableWidget* table = m_ui->tableView;
    // The old items are deleted before the row count is set to the new list's size.
    table->clearContents();
    table->setRowCount(int(m_bookmarks.size()));
    for (int row = 0; row < int(m_bookmarks.size()); ++row) {
        const Bookmark* bookmark = m_bookmarks[size_t(row)];
        table->setItem(row, BookmarkNameColumn, new QTableWidgetItem(bookmark->title()));
        auto* page = new QTableWidgetItem(QString::number(bookmark->pageNumber()));
        page->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->setItem(row, BookmarkPageColumn, page);
    }
}

void BookmarksViewController::actionAddBookmark()
{
    platform::ObjectContext* context = AppDelegate::shared()->managedObjectContext();
    if (!context || !m_user || !m_book)
        return;
    auto* bookmark = insertNewObjectWithEmptyStrings<Bookmark>(context);
    bookmark->setParentBookID(m_book->dbid());
    // Page 1 when there is no delegate to ask.
    bookmark->setPageNumber(m_delegate ? m_delegate->bookmarksViewControllerGetCurrentPageNumber(this) : 1);
    const QString typed = m_ui->bookmarkTitleField->text();
    // Only an empty field gets the default title; spaces are kept as typed.
    bookmark->setTitle(typed.isEmpty() ? defaultTitle : typed);
    m_user->addBookmarksObject(bookmark);
    m_ui->bookmarkTitleField->setText(QStringLiteral(""));
    // Reloading puts the new bookmark in its sorted place.
    reloadData();
    AppDelegate::shared()->scheduleSave();
}

void BookmarksViewController::actionDeleteBookmark()
{
    // -1, or a row beyond the list, deletes nothing.
    if (m_clickedRow < 0 || m_clickedRow >= int(m_bookmarks.size()))
        return;
    // The row is copied now, because reloadData changes the list it indexes.
    const int row = m_clickedRow;
    Bookmark* bookmark = m_bookmarks[size_t(row)];
    // Deleted, not only taken from its user: a row without an owner would stay in the store for good.
    if (platform::ObjectContext* context = AppDelegate::shared()->managedObjectContext())
        context->deleteObject(bookmark);
    reloadData();
    // The keyboard stays on the row that took the deleted one's place, unchosen, for the next Delete.
    QTableWidget* table = m_ui->tableView;
    // Deleting row 4 of 5 leaves 4 rows, so the current row becomes min(4, 3) = 3. NoUpdate
    // selects nothing, so the delegate is not told of a choice.
    if (table->rowCount() > 0)
        table->selectionModel()->setCurrentIndex(
            table->model()->index(std::min(row, table->rowCount() - 1), BookmarkNameColumn),
            QItemSelectionModel::NoUpdate);
    AppDelegate::shared()->scheduleSave();
}

void BookmarksViewController::showRowMenu(const QPoint& position)
{
    // rowAt gives -1 below the last row, where no menu opens.
    const int row = m_ui->tableView->rowAt(position.y());
    if (row < 0)
        return;
    m_clickedRow = row;
    QMenu menu(this);
    menu.addAction(m_deleteAction);
    // exec returns only after the menu closes, so m_clickedRow holds the row while the action
    // runs.
    menu.exec(m_ui->tableView->viewport()->mapToGlobal(position));
    m_clickedRow = -1;
}

void BookmarksViewController::tableViewSelectionDidChange()
{
    // A failure on the way to the page leaves everything as it was.
    try {
        reportChoice();
    } catch (...) {
    }
}

void BookmarksViewController::reportChoice()
{
    // Called on every selection change, including the one caused by the clearing below.
    const QModelIndexList rows = m_ui->tableView->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    const int row = rows.first().row();
    // Cleared before the report, whatever the report does; the clearing comes back here with no row.
    m_ui->tableView->clearSelection();
    // The bounds check protects against a selection that outlived a reload.
    if (row < int(m_bookmarks.size()) && m_delegate)
        m_delegate->bookmarksViewControllerDidSelectBookmark(this, m_bookmarks[size_t(row)]);
}
