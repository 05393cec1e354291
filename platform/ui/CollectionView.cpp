/*
 * Lays out a one-section vertical list from a data source and a size delegate, and keeps widgets
 * only for the rows in sight. computeLayout turns the delegate's sizes into row tops and sizes.
 * layoutVisibleItems binary-searches those rows for the scrolled band, recycles the widgets that
 * left into per-identifier queues, and asks the data source for the newly visible rows, which it
 * fills through makeItemWithIdentifier. Keyboard handling, focus events and reloads all read and
 * change m_currentItem, and the focus methods pass the focus between the list and its current item
 * as rows appear and disappear.
 */
#include "platform/ui/CollectionView.h"

#include "platform/ui/AccessibleRole.h"

#include <QApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

namespace platform
{

namespace
{
    constexpr int scrollStep = 20;
}

CollectionView::CollectionView(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    // No horizontal scrolling: computeLayout narrows every item to the width between the insets.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(scrollStep);
    // Both Tab and click give the list the focus, so navigation keys reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleRole(this, QAccessible::List);
}

CollectionView::~CollectionView() = default;

void CollectionView::registerItem(const QString& identifier, std::function<CollectionViewItem*()> factory)
{
    // A second registration for the same identifier replaces the first factory.
    m_factories.insert(identifier, std::move(factory));
}

void CollectionView::setLineSpacing(int spacing)
{
    m_lineSpacing = spacing;
    // Spacing moves every row below the first, so the whole layout and every item in sight are
    // redone.
    reloadData();
}

CollectionViewItem* CollectionView::makeItemWithIdentifier(const QString& identifier, const IndexPath&)
{
    auto& queue = m_reuseQueues[identifier];
    // Reuse is last in, first out; a queued item already has its parent, filter and identifier,
    // and the data source refills it.
    if (!queue.empty()) {
        CollectionViewItem* item = queue.back();
        queue.pop_back();
        return item;
    }
    const auto factory = m_factories.value(identifier);
    if (!factory)
        return nullptr;
    CollectionViewItem* item = factory();
    item->m_identifier = identifier;
    // The filter lets eventFilter make the item current when it takes the focus.
    item->installEventFilter(this);
    item->setParent(viewport());
    // Only now: Qt drops the interface of a window that becomes a child.
    setAccessibleRole(item, QAccessible::ListItem);
    item->hide();
    return item;
}

void CollectionView::reloadData()
{
    // Every item in sight goes back to its queue first, so the data source fills all rows anew.
    recycleAll();
    computeLayout();
    // Keeps the current index inside the new count: current 7 with 5 items becomes 4, and with no
    // items it becomes -1.
    m_currentItem = std::min(m_currentItem, numberOfItems() - 1);
    layoutVisibleItems();
}

void CollectionView::scrollToItemAtTop(const IndexPath& indexPath)
{
    if (indexPath.item < 0 || indexPath.item >= numberOfItems())
        return;
    // Tops include the top inset, so item 0 maps to value 0; the scroll bar clamps values past its
    // maximum, which is why the last items stop short of the top.
    verticalScrollBar()->setValue(m_tops[size_t(indexPath.item)] - m_insets.top());
}

CollectionViewItem* CollectionView::itemAtIndexPath(const IndexPath& indexPath) const
{
    const auto found = m_visible.find(indexPath.item);
    return found == m_visible.end() ? nullptr : found->second;
}

QRect CollectionView::frameForItemAtIndexPath(const IndexPath& indexPath) const
{
    if (indexPath.item < 0 || indexPath.item >= numberOfItems())
        return {};
    const auto i = size_t(indexPath.item);
    // Content coordinates, independent of the scroll position; an index outside the list gives a
    // null QRect.
    return { QPoint(m_insets.left(), m_tops[i]), m_sizes[i] };
}

std::vector<CollectionViewItem*> CollectionView::visibleItems() const
{
    std::vector<CollectionViewItem*> items;
    for (const auto& [index, item] : m_visible)
        items.push_back(item);
    return items;
}

void CollectionView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Item widths depend on the viewport width, so only a width change needs a new layout; a
    // height change alters just the scroll range.
    if (viewport()->width() != m_layoutWidth)
        computeLayout();
    else
        verticalScrollBar()->setRange(0, std::max(0, m_contentHeight - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    layoutVisibleItems();
}

void CollectionView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    // The width may have changed while the list was hidden and made no items.
    if (viewport()->width() != m_layoutWidth)
        computeLayout();
    layoutVisibleItems();
}

void CollectionView::scrollContentsBy(int dx, int dy)
{
    // Moves the painted pixels and the children at once; the layout pass then makes items that
    // came into sight and recycles those that left.
    viewport()->scroll(dx, dy);
    layoutVisibleItems();
}

void CollectionView::keyPressEvent(QKeyEvent* event)
{
    const int target = itemsTakeFocus() ? itemIndexForKey(event->key()) : -1;
    // Only unmodified keys navigate, keypad keys included; anything else, or -1 from
    // itemIndexForKey, goes to the base class, which scrolls.
    if (target < 0 || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Scrolling first runs the layout pass, so the target item exists as a widget when focusItem
    // looks for it.
    scrollToItemVisible(target);
    focusItem(target);
    event->accept();
}

// The list passes its focus on to the current item, or to the first in sight. The focus it takes only
// to keep it while the current item is out of sight (OtherFocusReason) stays with it.
void CollectionView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    if (event->reason() == Qt::OtherFocusReason || !itemsTakeFocus())
        return;
    // The current item if it is in sight, otherwise the lowest-numbered item in sight; with none
    // in sight the list keeps the focus.
    if (itemAtIndexPath({ 0, m_currentItem }))
        focusItem(m_currentItem);
    else if (!m_visible.empty())
        focusItem(m_visible.begin()->first);
}

// Tab from the list or from one of its items goes to the next widget outside the list: the items are
// one stop of the window's tab chain.
bool CollectionView::focusNextPrevChild(bool next)
{
    QWidget* focused = QApplication::focusWidget();
    // Tab from outside the list, or in a list without focusable items, follows Qt's usual chain.
    if (!itemsTakeFocus() || !focused || (focused != this && !isAncestorOf(focused)))
        return QAbstractScrollArea::focusNextPrevChild(next);
    QWidget* candidate = this;
    // Walks the chain from the list, skipping its own items, widgets of other windows, and those
    // that are hidden, disabled or refuse Tab; the walk stops on wrapping back to the list.
    do {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
    } while (candidate != this
        && (isAncestorOf(candidate) || candidate->window() != window() || !(candidate->focusPolicy() & Qt::TabFocus)
            || !candidate->isVisible() || !candidate->isEnabled()));
    if (candidate != this)
        candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // Always reports the move as handled, so Qt does not also move the focus; with no other
    // candidate the focus stays where it is.
    return true;
}

bool CollectionView::eventFilter(QObject* watched, QEvent* event)
{
    // Any item taking the focus, by click or otherwise, becomes current; the event still reaches
    // the item.
    if (event->type() == QEvent::FocusIn) {
        for (const auto& [index, item] : m_visible)
            if (item == watched)
                m_currentItem = index;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

bool CollectionView::itemsTakeFocus() const
{
    // Only items in sight are asked: with none in sight, keys fall through to plain scrolling.
    return std::any_of(m_visible.begin(), m_visible.end(),
        [](const auto& entry) { return (entry.second->focusPolicy() & Qt::ClickFocus) != 0; });
}

int CollectionView::itemIndexForKey(int key) const
{
    const int count = numberOfItems();
    if (count == 0)
        return -1;
    // An out-of-range current counts as none: Up and Down then both give item 0.
    const int current = m_currentItem >= 0 && m_currentItem < count ? m_currentItem : -1;
    switch (key) {
    case Qt::Key_Up:
        return std::max(0, current - 1);
    case Qt::Key_Down:
        return std::min(count - 1, current + 1);
    case Qt::Key_Home:
        return 0;
    case Qt::Key_End:
        return count - 1;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        // The last item that starts a page further on (or back) from the current one.
        const int from = m_tops[size_t(std::max(0, current))];
        const int page = std::max(1, viewport()->height());
        const int y = key == Qt::Key_PageDown ? from + page : from - page;
        // Example with tops 0, 50, 100, 150, 200, a 120-pixel viewport and current 1: Page Down
        // looks for y = 170, upper_bound finds index 4, and the result is item 3, the last
        // starting at or above 170.
        const auto after = std::upper_bound(m_tops.begin(), m_tops.end(), y);
        // A y before the first top gives -1, which the clamp turns into 0.
        return std::clamp(int(after - m_tops.begin()) - 1, 0, count - 1);
    }
    default:
        return -1;
    }
}

void CollectionView::focusItem(int index)
{
    // The index becomes current even without a widget; layoutVisibleItems later hands it the focus
    // if the list holds it.
    m_currentItem = index;
    if (CollectionViewItem* item = itemAtIndexPath({ 0, index }))
        item->setFocus(Qt::OtherFocusReason);
}

void CollectionView::scrollToItemVisible(int index)
{
    const QRect frame = frameForItemAtIndexPath({ 0, index });
    const int offset = verticalScrollBar()->value();
    // The first item scrolls to 0 and the last to the maximum so their insets show too; other
    // items bring their nearer edge to the viewport edge.
    if (frame.top() < offset)
        verticalScrollBar()->setValue(index == 0 ? 0 : frame.top());
    else if (frame.bottom() >= offset + viewport()->height())
        verticalScrollBar()->setValue(
            index == numberOfItems() - 1 ? verticalScrollBar()->maximum() : frame.bottom() + 1 - viewport()->height());
}

void CollectionView::computeLayout()
{
    const int count = m_dataSource ? std::max(0, m_dataSource->collectionViewNumberOfItemsInSection(this, 0)) : 0;
    // Count, insets and sizes are read only while laying out: changes show after reloadData, a
    // spacing change or a width change.
    m_insets = m_delegate ? m_delegate->collectionViewLayoutInsetForSectionAtIndex(this, 0) : QMargins();
    m_layoutWidth = viewport()->width();
    const int room = std::max(0, m_layoutWidth - m_insets.left() - m_insets.right());
    m_tops.assign(size_t(count), 0);
    m_sizes.assign(size_t(count), QSize());
    int y = m_insets.top();
    for (int i = 0; i < count; ++i) {
        // Without a delegate each item fills the room and is zero high.
        QSize size
            = m_delegate ? m_delegate->collectionViewLayoutSizeForItemAtIndexPath(this, { 0, i }) : QSize(room, 0);
        size = QSize(std::clamp(size.width(), 0, room), std::max(0, size.height()));
        m_tops[size_t(i)] = y;
        m_sizes[size_t(i)] = size;
        // Spacing goes only between items. Example: top inset 10, heights 30 and 40, spacing 5
        // give tops 10 and 45 and y = 85; a bottom inset of 10 makes the content 95 high.
        y += size.height() + (i + 1 < count ? m_lineSpacing : 0);
    }
    m_contentHeight = y + m_insets.bottom();
    // Content shorter than the viewport gets a range of 0 and does not scroll.
    verticalScrollBar()->setRange(0, std::max(0, m_contentHeight - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
}

void CollectionView::layoutVisibleItems()
{
    // A hidden list makes no items: it lays them out when it is shown.
    if (!isVisible())
        return;
    const int offset = verticalScrollBar()->value();
    const int bottom = offset + viewport()->height();
    const auto count = m_tops.size();
    // Rows never overlap, so both the tops and the bottoms rise with the index.
    size_t first = 0;
    size_t end = count;
    {
        // Finds the first row whose bottom lies below the offset, so a row cut by the top edge is
        // kept.
        size_t low = 0, high = count;
        while (low < high) {
            const size_t mid = (low + high) / 2;
            if (m_tops[mid] + m_sizes[mid].height() <= offset)
                low = mid + 1;
            else
                high = mid;
        }
        first = low;
        // End is the first row starting at or below the band's bottom. Example: offset 40, bottom
        // 100, tops 10, 45, 100, heights 30, 50, 20: row 0 ends at 40 and is skipped, row 2 starts
        // at 100, so only row 1 is in sight.
        end = size_t(std::lower_bound(m_tops.begin() + std::ptrdiff_t(first), m_tops.end(), bottom) - m_tops.begin());
    }

    // Indexes are gathered first because recycle erases from the map being walked.
    std::vector<int> gone;
    for (const auto& [index, item] : m_visible)
        if (size_t(index) < first || size_t(index) >= end)
            gone.push_back(index);
    for (int index : gone)
        recycle(index);

    for (size_t i = first; i < end; ++i) {
        const QRect frame(QPoint(m_insets.left(), m_tops[i] - offset), m_sizes[i]);
        auto found = m_visible.find(int(i));
        if (found != m_visible.end()) {
            found->second->setGeometry(frame);
            continue;
        }
        CollectionViewItem* item = m_dataSource
            ? m_dataSource->collectionViewItemForRepresentedObjectAtIndexPath(this, { 0, int(i) })
            : nullptr;
        // A null item leaves the row empty and unrecorded, so the data source is asked again on
        // the next pass.
        if (!item)
            continue;
        // Adopts an item the data source made some other way; reparenting hides it, which show()
        // below undoes.
        if (item->parentWidget() != viewport())
            item->setParent(viewport());
        item->setGeometry(frame);
        // Assistive technology reads the items in the order of their widgets: keep it the order of the list.
        const auto next = m_visible.upper_bound(int(i));
        if (next != m_visible.end())
            item->stackUnder(next->second);
        else
            item->raise();
        item->show();
        m_visible.emplace(int(i), item);
    }

    // Items recycled and not handed out again leave the screen.
    for (auto& queue : m_reuseQueues)
        for (CollectionViewItem* item : queue)
            if (!item->isHidden())
                item->hide();

    // The focus the list kept while its current item was out of sight goes back to it.
    if (hasFocus())
        if (CollectionViewItem* current = itemAtIndexPath({ 0, m_currentItem }))
            if (current->focusPolicy() & Qt::ClickFocus)
                current->setFocus(Qt::OtherFocusReason);
}

void CollectionView::recycle(int index)
{
    const auto found = m_visible.find(index);
    if (found == m_visible.end())
        return;
    CollectionViewItem* item = found->second;
    m_visible.erase(found);
    // The list keeps the focus of an item that leaves, so that the keys go on working.
    if (item->isAncestorOf(QApplication::focusWidget()) || item->hasFocus())
        setFocus(Qt::OtherFocusReason);
    item->clearContent();
    // Only items from a registered factory are queued; others stay hidden in the viewport and are
    // never reused.
    if (m_factories.contains(item->identifier()))
        m_reuseQueues[item->identifier()].push_back(item);
    else
        item->hide();
}

void CollectionView::recycleAll()
{
    // Takes the lowest index each time, since recycle erases it.
    while (!m_visible.empty())
        recycle(m_visible.begin()->first);
}

} // namespace platform
