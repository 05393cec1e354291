#pragma once

#include "platform/pdf/PdfOutlineItem.h"
#include "viewer/OutlineEntry.h"

#include <QWidget>

#include <vector>

class OutlineItemModel;
class OutlineViewControllerDelegate;
class QTreeView;

namespace Ui {
class OutlineViewController;
}

// The content of the outline popover: the book's table of contents as a tree whose levels are read as the
// reader opens them, or the flat list of entries of the second engine's view. Choosing a row tells the
// delegate the page it leads to; the choice is cleared at once, so that the same row can be chosen again.
class OutlineViewController : public QWidget {
    Q_OBJECT
public:
    // Over the top level of a document's outline: empty for a document without one.
    static OutlineViewController* withPDFOutline(std::vector<platform::PdfOutlineItem> pdfOutline,
                                                 OutlineViewControllerDelegate* delegate);
    // Over a flat list of entries, none of them with children.
    static OutlineViewController* withDictionaries(std::vector<OutlineEntry> dicts,
                                                   OutlineViewControllerDelegate* delegate);
    ~OutlineViewController() override;

    void outlineViewSelectionDidChange();

    OutlineViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(OutlineViewControllerDelegate* delegate) { m_delegate = delegate; }
    QTreeView* outlineView() const;
    OutlineItemModel* model() const { return m_model; }

private:
    OutlineViewController(OutlineItemModel* model, OutlineViewControllerDelegate* delegate);
    void reportChoice();

    Ui::OutlineViewController* m_ui;
    OutlineItemModel* m_model;
    OutlineViewControllerDelegate* m_delegate;
};
