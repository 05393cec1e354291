/*
 * Wraps one node of the engine's outline. The node keeps the document alive beside the item, and
 * children are handed out as new nodes one level deeper, made fresh on each call. At maximumDepth
 * a node reports no children and gives none.
 */
#include "platform/pdf/PdfOutlineItem.h"

#include "platform/pdf/PdfOutlineNode.h"

namespace platform {

PdfOutlineItem::PdfOutlineItem(std::shared_ptr<const Node> node)
    : m_node(std::move(node))
{
}

QString PdfOutlineItem::title() const
{
    return m_node->item.name();
}

int PdfOutlineItem::pageIndex() const
{
    const auto destination = m_node->item.destination();
    if (!destination)
        return -1;
    const int number = destination->pageNumber();
    // Destination page numbers start at 1. Number 1 gives index 0; a number outside 1 to the page
    // count, or no destination, gives -1.
    return number >= 1 && number <= m_node->pageCount ? number - 1 : -1;
}

bool PdfOutlineItem::hasChildren() const
{
    return m_node->depth < maximumDepth && m_node->item.hasChildren();
}

std::vector<PdfOutlineItem> PdfOutlineItem::children() const
{
    std::vector<PdfOutlineItem> result;
    if (m_node->depth >= maximumDepth)
        return result;
    for (const Poppler::OutlineItem& child : m_node->item.children())
        result.emplace_back(
            std::make_shared<const Node>(Node{m_node->document, child, m_node->pageCount, m_node->depth + 1}));
    return result;
}

} // namespace platform
