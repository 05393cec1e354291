/*
 * Builds the outline popover's widget over an OutlineItemModel, made either from a document's
 * outline items or from flat entries, and turns a chosen row into a 1-based page number for the
 * delegate. A selection change runs reportChoice, which clears the selection before reporting. The
 * clearing fires the selection signal again, finds no row and returns.
 */
#include "viewer/OutlineViewController.h"

#include "ui_OutlineViewController.h"
#include "viewer/OutlineItemModel.h"
#include "viewer/OutlineViewControllerDelegate.h"

OutlineViewController* OutlineViewController::withPDFOutline(std::vector<platform::PdfOutlineItem> pdfOutline,
                                                             OutlineViewControllerDelegate* delegate)
{
    // Each outline item is moved into the model's variant as its PdfOutlineItem alternative.
    std::vector<OutlineItemModel::Item> items(std::make_move_iterator(pdfOutline.begin()),
                                              std::make_move_iterator(pdfOutline.end()));
    // The model is made without a parent; the constructor reparents it to this controller.
    return new OutlineViewController(new OutlineItemModel(std::move(items)), delegate);
}

OutlineViewController* OutlineViewController::withDictionaries(std::vector<OutlineEntry> dicts,
                                                               OutlineViewControllerDelegate* delegate)
{
    std::vector<OutlineItemModel::Item> items(std::make_move_iterator(dicts.begin()),
                                              std::make_move_iterator(dicts.end()));
    return new OutlineViewController(new OutlineItemModel(std::move(items)), delegate);
}

OutlineViewController::OutlineViewController(OutlineItemModel* model, OutlineViewControllerDelegate* delegate)
    : m_ui(new Ui::OutlineViewController)
    , m_model(model)
    , m_delegate(delegate)
{
    m_ui->setupUi(this);
    // From here the controller owns the model, and Qt deletes it with the controller.
    m_model->setParent(this);
    m_ui->outlineView->setModel(m_model);
    setFocusProxy(m_ui->outlineView);
    // Connected after setModel, because setModel gives the view a new selection model and a
    // connection made earlier would listen to the old one.
    connect(m_ui->outlineView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { outlineViewSelectionDidChange(); });
}

OutlineViewController::~OutlineViewController()
{
    // Only the generated form object is deleted here; its widgets are children of this widget.
    delete m_ui;
}

QTreeView* OutlineViewController::outlineView() const
{
    return m_ui->outlineView;
}

void OutlineViewController::outlineViewSelectionDidChange()
{
    // A failure on the way to the page leaves everything as it was.
    try {
        reportChoice();
    } catch (...) {
    }
}

void OutlineViewController::reportChoice()
{
    const QModelIndexList selected = m_ui->outlineView->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    // Taken before the selection is cleared, while the index still names the chosen row.
    const OutlineItemModel::Item* item = m_model->item(selected.first());
    // Cleared before the report, whatever the report does; the clearing comes back here with no row.
    m_ui->outlineView->clearSelection();
    if (!item || !m_delegate)
        return;
    // Flat entries carry their 1-based page number as they are.
    if (const auto* entry = std::get_if<OutlineEntry>(item)) {
        m_delegate->outlineViewControllerDidSelectPageNumber(this, entry->pageNumber);
        return;
    }
    // An entry that leads to no page of the book (a link, a damaged destination) leads nowhere.
    const int pageIndex = std::get<platform::PdfOutlineItem>(*item).pageIndex();
    if (pageIndex < 0)
        return;
    // The delegate maps the 0-based index in the outline's document to one in the shown document,
    // and 1 is added: pageIndex 4, mapped to 4, reports page 5.
    m_delegate->outlineViewControllerDidSelectPageNumber(
        this, m_delegate->outlineViewControllerIndexForPage(this, pageIndex) + 1);
}
