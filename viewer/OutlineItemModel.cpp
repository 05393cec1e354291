/*
 * A tree model for the outline view, built from top-level items that are either flat OutlineEntry
 * values or PDF outline items. Each index carries a raw pointer to its Node, which its parent's
 * children vector owns. Nodes are never removed, so those pointers stay valid for the model's
 * life. A PDF item's children are read only when childrenOf is first asked for them, which can
 * happen from const methods such as index and rowCount.
 */
#include "viewer/OutlineItemModel.h"

struct OutlineItemModel::Node {
    // None for the invisible root.
    std::optional<Item> item;
    QString title;
    Node* parent = nullptr;
    // The node's place in its parent's children, which parent() needs to build the parent's index.
    int row = 0;
    bool childrenRead = false;
    std::vector<std::unique_ptr<Node>> children;
};

namespace {

// A long title is cut before whitespace is collapsed, so the result may end up shorter than the
// limit.
QString shownTitle(const QString& title)
{
    if (title.size() <= OutlineItemModel::maximumTitleLength)
        return title.simplified();
    return title.left(OutlineItemModel::maximumTitleLength).simplified() + QChar(0x2026);
}

} // namespace

OutlineItemModel::OutlineItemModel(std::vector<Item> topLevel, QObject* parent)
    : QAbstractItemModel(parent)
    , m_root(std::make_unique<Node>())
{
    adopt(m_root.get(), std::move(topLevel));
}

OutlineItemModel::~OutlineItemModel() = default;

void OutlineItemModel::adopt(Node* parent, std::vector<Item> items)
{
    // The root is marked read here in the constructor, so childrenOf never reaches the dereference
    // of its empty item.
    parent->childrenRead = true;
    parent->children.reserve(items.size());
    for (Item& item : items) {
        auto node = std::make_unique<Node>();
        node->title
            = shownTitle(std::holds_alternative<OutlineEntry>(item) ? std::get<OutlineEntry>(item).text
                                                                    : std::get<platform::PdfOutlineItem>(item).title());
        node->item = std::move(item);
        node->parent = parent;
        node->row = int(parent->children.size());
        parent->children.push_back(std::move(node));
    }
}

const std::vector<std::unique_ptr<OutlineItemModel::Node>>& OutlineItemModel::childrenOf(Node* node) const
{
    if (!node->childrenRead) {
        std::vector<Item> items;
        // Flat entries have no children, so they are adopted with an empty list and are never read
        // again.
        if (const auto* outlineItem = std::get_if<platform::PdfOutlineItem>(&*node->item))
            for (platform::PdfOutlineItem& child : outlineItem->children())
                items.emplace_back(std::move(child));
        adopt(node, std::move(items));
    }
    return node->children;
}

OutlineItemModel::Node* OutlineItemModel::nodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : m_root.get();
}

const OutlineItemModel::Item* OutlineItemModel::item(const QModelIndex& index) const
{
    return index.isValid() ? &*nodeOf(index)->item : nullptr;
}

QModelIndex OutlineItemModel::index(int row, int column, const QModelIndex& parent) const
{
    const auto& children = childrenOf(nodeOf(parent));
    // Columns other than 0 and rows out of range give an invalid index.
    if (column != 0 || row < 0 || row >= int(children.size()))
        return {};
    return createIndex(row, 0, children[size_t(row)].get());
}

QModelIndex OutlineItemModel::parent(const QModelIndex& index) const
{
    Node* parent = index.isValid() ? nodeOf(index)->parent : nullptr;
    // Top-level items have the root as parent, which the view knows as the invalid index.
    if (!parent || parent == m_root.get())
        return {};
    return createIndex(parent->row, 0, parent);
}

int OutlineItemModel::rowCount(const QModelIndex& parent) const
{
    // Following the usual tree-model rule, only column 0 has children.
    if (parent.column() > 0)
        return 0;
    return int(childrenOf(nodeOf(parent)).size());
}

int OutlineItemModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool OutlineItemModel::hasChildren(const QModelIndex& parent) const
{
    Node* node = nodeOf(parent);
    if (node == m_root.get())
        return !node->children.empty();
    // Asked for every row shown: it reads the entry's own flag, not its children.
    const auto* outlineItem = std::get_if<platform::PdfOutlineItem>(&*node->item);
    return outlineItem && (node->childrenRead ? !node->children.empty() : outlineItem->hasChildren());
}

QVariant OutlineItemModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return nodeOf(index)->title;
}
