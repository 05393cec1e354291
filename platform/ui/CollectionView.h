#pragma once

#include "platform/ui/CollectionViewItem.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QMargins>
#include <QSize>

#include <functional>
#include <map>
#include <vector>

namespace platform {

class CollectionView;

struct IndexPath {
    int section = 0;
    int item = 0;
};

// Where the items come from.
class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int collectionViewNumberOfItemsInSection(CollectionView* view, int section) = 0;
    // An item for the path, made with makeItemWithIdentifier() and filled; null leaves the place empty.
    virtual CollectionViewItem* collectionViewItemForRepresentedObjectAtIndexPath(CollectionView* view,
                                                                                  const IndexPath& indexPath)
        = 0;
};

// The size of each item and the insets of the section.
class CollectionViewDelegateFlowLayout {
public:
    virtual ~CollectionViewDelegateFlowLayout() = default;
    virtual QSize collectionViewLayoutSizeForItemAtIndexPath(CollectionView* view, const IndexPath& indexPath) = 0;
    virtual QMargins collectionViewLayoutInsetForSectionAtIndex(CollectionView* view, int section) = 0;
};

// A vertically scrolling list of one section whose items are widgets. Only the items in sight
// exist as widgets: those that scroll away wait in a queue per identifier and are handed out again
// by makeItemWithIdentifier(), so a list of thousands costs as much as one screenful.
//
// A hidden list makes no items. Items are laid out one per row, separated by lineSpacing(); an item wider than the room
// between the insets is narrowed to it.
//
// Items that take the focus on a click can be reached from the keyboard: the list hands its focus to the
// current item, the arrow keys, Home, End and the page keys move it from item to item (scrolling as
// needed), and Tab leaves the list. What a key does on the item itself (Return) is the item's own.
// Assistive technology sees a list and, for each item in sight, a list item.
class CollectionView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CollectionView(QWidget* parent = nullptr);
    ~CollectionView() override;

    void setDataSource(CollectionViewDataSource* dataSource) { m_dataSource = dataSource; }
    void setDelegate(CollectionViewDelegateFlowLayout* delegate) { m_delegate = delegate; }
    void registerItem(const QString& identifier, std::function<CollectionViewItem*()> factory);

    int lineSpacing() const { return m_lineSpacing; }
    void setLineSpacing(int spacing);

    // A reused item with that identifier, or a new one from its factory.
    CollectionViewItem* makeItemWithIdentifier(const QString& identifier, const IndexPath& indexPath);
    // Asks the data source again for the number of items and for every item in sight.
    void reloadData();
    int numberOfItems() const { return int(m_tops.size()); }
    // Scrolls so that the item's top edge is at the top of the view (as far as the list allows).
    void scrollToItemAtTop(const IndexPath& indexPath);
    // The item shown for the path; null when it is out of sight.
    CollectionViewItem* itemAtIndexPath(const IndexPath& indexPath) const;
    QRect frameForItemAtIndexPath(const IndexPath& indexPath) const;
    std::vector<CollectionViewItem*> visibleItems() const;
    // The item that has, or last had, the keyboard focus; -1 when none has.
    int currentItemIndex() const { return m_currentItem; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void computeLayout();
    void layoutVisibleItems();
    void recycle(int index);
    void recycleAll();
    bool itemsTakeFocus() const;
    int itemIndexForKey(int key) const;
    void focusItem(int index);
    void scrollToItemVisible(int index);

    CollectionViewDataSource* m_dataSource = nullptr;
    CollectionViewDelegateFlowLayout* m_delegate = nullptr;
    QHash<QString, std::function<CollectionViewItem*()>> m_factories;
    QHash<QString, std::vector<CollectionViewItem*>> m_reuseQueues;
    std::map<int, CollectionViewItem*> m_visible;
    std::vector<int> m_tops;
    std::vector<QSize> m_sizes;
    QMargins m_insets;
    int m_lineSpacing = 0;
    int m_contentHeight = 0;
    int m_layoutWidth = -1;
    int m_currentItem = -1;
};

} // namespace platform
