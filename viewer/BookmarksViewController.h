#pragma once

#include <QWidget>

#include <vector>

class Book;
class Bookmark;
class BookmarksViewControllerDelegate;
class QAction;
class QLineEdit;
class QPushButton;
class QTableWidget;
class User;

namespace Ui {
class BookmarksViewController;
}

// The content of the bookmarks popover: the user's bookmarks of one edition, by page and then by title, a
// field and a button that add one at the page shown, and a row menu (or the Delete key) that deletes one.
// Choosing a row tells the delegate; the choice is cleared at once, so that the same row can be chosen again.
// An addition or a deletion is saved shortly after.
class BookmarksViewController : public QWidget {
    Q_OBJECT
public:
    BookmarksViewController(User* user, Book* book, BookmarksViewControllerDelegate* delegate);
    ~BookmarksViewController() override;

    void reloadData();
    void actionAddBookmark();
    // Deletes the bookmark of the row the reader right-clicked, or of the row the keyboard is on when Delete is
    // pressed; nothing without one.
    void actionDeleteBookmark();
    void tableViewSelectionDidChange();

    User* user() const { return m_user; }
    Book* book() const { return m_book; }
    BookmarksViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(BookmarksViewControllerDelegate* delegate) { m_delegate = delegate; }
    const std::vector<Bookmark*>& bookmarks() const { return m_bookmarks; }
    QTableWidget* tableView() const;
    QLineEdit* bookmarkTitleField() const;
    QPushButton* addBookmarkButton() const;
    // The row whose menu is open; -1 when none is.
    int clickedRow() const { return m_clickedRow; }

protected:
    // The keyboard starts in the title field. The field is no focus proxy: Tab would take this view for the way
    // back into the field and never reach the list.
    void focusInEvent(QFocusEvent* event) override;

private:
    void showRowMenu(const QPoint& position);
    void reportChoice();

    Ui::BookmarksViewController* m_ui;
    User* m_user;
    Book* m_book;
    BookmarksViewControllerDelegate* m_delegate;
    std::vector<Bookmark*> m_bookmarks;
    int m_clickedRow = -1;
    QAction* m_deleteAction = nullptr;
};
