/*
 * Runs a document search through platform::PdfSearch, with this controller as its delegate, and
 * collects one SearchResultItem for each page with hits. The search callbacks come in order. The
 * begin of the document clears the results and disables the inputs. For each page, the begin,
 * match and end callbacks gather hits in m_tempSelections and then append an item. The end of the
 * document shows the rows still waiting and enables the inputs again. showNewRows appends table
 * rows only for items without one. The first row appears at once, and later rows are batched by a
 * single-shot timer.
 */
#include "viewer/SearchViewController.h"

#include "platform/pdf/PdfDocument.h"
#include "platform/ui/NorwegianLanguage.h"
#include "ui_SearchViewController.h"
#include "viewer/SearchViewControllerDelegate.h"

namespace {

// The table's column indices: the page first, then the hit count.
enum Column { SearchPageNumberColumn, SearchHitsColumn };

// Rows found meanwhile are shown together at this pace: drawing the list for every page of a long book would
// slow the search down.
constexpr int newRowsInterval = 30;

} // namespace

SearchViewController::SearchViewController(std::shared_ptr<platform::PdfDocument> document,
                                           SearchViewControllerDelegate* delegate)
    : m_ui(new Ui::SearchViewController)
    , m_document(std::move(document))
    , m_delegate(delegate)
    , m_find(m_document ? m_document->path() : QString())
{
    m_ui->setupUi(this);
    m_ui->tableView->horizontalHeader()->setSectionResizeMode(SearchPageNumberColumn, QHeaderView::Stretch);
    setFocusProxy(m_ui->searchField);
    platform::NorwegianLanguage::nameClearButton(m_ui->searchField);
    // Single-shot and restarted only while idle, so at most one display of new rows is ever
    // pending.
    m_newRowsTimer.setSingleShot(true);
    m_newRowsTimer.setInterval(newRowsInterval);
    connect(&m_newRowsTimer, &QTimer::timeout, this, [this] { showNewRows(); });
    connect(m_ui->searchButton, &QPushButton::clicked, this, [this] { actionSearch(); });
    connect(m_ui->searchField, &QLineEdit::returnPressed, this, [this] { actionSearch(); });
    connect(m_ui->tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableViewSelectionDidChange(); });
}

SearchViewController::~SearchViewController()
{
    // Cancelled before the members go, so that no callback reaches a controller being destroyed.
    cancelSearch();
    delete m_ui;
}

QPushButton* SearchViewController::searchButton() const
{
    return m_ui->searchButton;
}

QLineEdit* SearchViewController::searchField() const
{
    return m_ui->searchField;
}

QTableWidget* SearchViewController::tableView() const
{
    return m_ui->tableView;
}

void SearchViewController::actionSearch()
{
    // A press during a search is ignored, so the running search's results are not reset under it.
    if (m_find.isFinding())
        return;
    const QString text = m_ui->searchField->text();
    if (text.isEmpty())
        return;
    // Set again for each search, because cancelSearch clears it.
    m_find.setDelegate(this);
    m_find.begin(text);
}

void SearchViewController::cancelSearch()
{
    m_find.cancel();
    m_find.setDelegate(nullptr);
}

void SearchViewController::documentDidBeginDocumentFind(platform::PdfSearch*)
{
    m_ui->searchButton->setEnabled(false);
    m_ui->searchField->setEnabled(false);
    m_searchResultItems.clear();
    // A display still pending from an earlier search must not run against the emptied list.
    m_newRowsTimer.stop();
    m_ui->tableView->setRowCount(0);
}

void SearchViewController::documentDidBeginPageFind(platform::PdfSearch*, int)
{
    m_tempSelections.clear();
}

void SearchViewController::documentDidFindMatch(platform::PdfSearch*, const platform::PdfSelection& match)
{
    m_tempSelections.push_back(match);
}

void SearchViewController::documentDidEndPageFind(platform::PdfSearch*, int pageIndex)
{
    // A page with no hits makes no row.
    if (m_tempSelections.empty())
        return;
    SearchResultItem item;
    item.setPageNumber(pageIndex + 1);
    item.setNumberOfResults(qint32(m_tempSelections.size()));
    item.setSelections(std::move(m_tempSelections));
    // A moved-from vector is only valid, not surely empty; clearing it starts the next page with
    // an empty buffer.
    m_tempSelections.clear();
    m_searchResultItems.push_back(std::move(item));
    // The first row at once; the following ones join it at the timer's pace.
    if (m_ui->tableView->rowCount() == 0)
        showNewRows();
    else if (!m_newRowsTimer.isActive())
        m_newRowsTimer.start();
}

void SearchViewController::documentDidEndDocumentFind(platform::PdfSearch*)
{
    // Shows the rows found since the last tick; showNewRows also stops the timer.
    showNewRows();
    m_ui->searchButton->setEnabled(true);
    m_ui->searchField->setEnabled(true);
}

void SearchViewController::showNewRows()
{
    m_newRowsTimer.stop();
    QTableWidget* table = m_ui->tableView;
    // Rows already shown are kept: with 3 rows shown and 5 items, only rows 3 and 4 get new cells.
    const int shown = table->rowCount();
    table->setRowCount(int(m_searchResultItems.size()));
    for (int row = shown; row < int(m_searchResultItems.size()); ++row) {
        const SearchResultItem& item = m_searchResultItems[size_t(row)];
        // The table takes ownership of each item it is given.
        table->setItem(row, SearchPageNumberColumn, new QTableWidgetItem(item.pageNumberString()));
        auto* hits = new QTableWidgetItem(item.numberOfResultsString());
        hits->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->setItem(row, SearchHitsColumn, hits);
    }
}

void SearchViewController::tableViewSelectionDidChange()
{
    // A failure on the way to the page leaves everything as it was.
    try {
        reportChoice();
    } catch (...) {
    }
}

void SearchViewController::reportChoice()
{
    const QModelIndexList rows = m_ui->tableView->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    // Read before the clearing empties the selection.
    const int row = rows.first().row();
    // Cleared before the report, whatever the report does; the clearing comes back here with no row.
    m_ui->tableView->clearSelection();
    // The bound check skips a row that has no item behind it.
    if (row < int(m_searchResultItems.size()) && m_delegate)
        m_delegate->searchViewControllerDidSelectSearchResult(this, m_searchResultItems[size_t(row)]);
}
