#pragma once

#include <QString>

#include <memory>
#include <vector>

namespace platform {

// One entry of a document's outline. Children are read from the file only when asked for. An entry may
// outlive its PdfDocument: it keeps what it reads from.
//
// Entries nested deeper than `maximumDepth` levels are not read: a damaged or hostile file can nest them
// without end, and the engine's cost of reading one level grows with its depth.
class PdfOutlineItem {
public:
    static constexpr int maximumDepth = 64;
    struct Node;
    explicit PdfOutlineItem(std::shared_ptr<const Node> node);

    QString title() const;
    // The 0-based page the entry leads to; -1 when it leads to no page of the document.
    int pageIndex() const;
    bool hasChildren() const;
    std::vector<PdfOutlineItem> children() const;

private:
    std::shared_ptr<const Node> m_node;
};

} // namespace platform
