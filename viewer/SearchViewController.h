#pragma once

#include "platform/pdf/PdfSearch.h"
#include "platform/pdf/PdfSearchDelegate.h"
#include "platform/pdf/PdfSelection.h"
#include "viewer/SearchResultItem.h"

#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

class QLineEdit;
class QPushButton;
class QTableWidget;
class SearchViewControllerDelegate;

namespace platform {
class PdfDocument;
}

namespace Ui {
class SearchViewController;
}

// The content of the search popover: a field, a button and one row per page with hits, the rows growing
// page by page while the search runs in the background; the field and the button rest while it runs.
// Choosing a row tells the delegate; the choice is cleared at once, so that the same row can be chosen again.
class SearchViewController : public QWidget, public platform::PdfSearchDelegate {
    Q_OBJECT
public:
    SearchViewController(std::shared_ptr<platform::PdfDocument> document, SearchViewControllerDelegate* delegate);
    ~SearchViewController() override;

    // Searches the field's text, ignoring case; nothing while a search runs or with an empty field.
    void actionSearch();
    // Stops a running search; nothing of it arrives afterwards.
    void cancelSearch();

    void documentDidBeginDocumentFind(platform::PdfSearch* search) override;
    void documentDidBeginPageFind(platform::PdfSearch* search, int pageIndex) override;
    void documentDidFindMatch(platform::PdfSearch* search, const platform::PdfSelection& match) override;
    void documentDidEndPageFind(platform::PdfSearch* search, int pageIndex) override;
    void documentDidEndDocumentFind(platform::PdfSearch* search) override;
    void tableViewSelectionDidChange();

    platform::PdfDocument* document() const { return m_document.get(); }
    SearchViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(SearchViewControllerDelegate* delegate) { m_delegate = delegate; }
    bool isFinding() const { return m_find.isFinding(); }
    const std::vector<SearchResultItem>& searchResultItems() const { return m_searchResultItems; }
    QPushButton* searchButton() const;
    QLineEdit* searchField() const;
    QTableWidget* tableView() const;

private:
    // Adds the rows of the items that have none yet.
    void showNewRows();
    void reportChoice();

    Ui::SearchViewController* m_ui;
    std::shared_ptr<platform::PdfDocument> m_document;
    SearchViewControllerDelegate* m_delegate;
    std::vector<SearchResultItem> m_searchResultItems;
    std::vector<platform::PdfSelection> m_tempSelections;
    // Shows new rows together.
    QTimer m_newRowsTimer;
    // The document's find, on a worker, over the text index it keeps while this controller lives.
    platform::PdfSearch m_find;
};
