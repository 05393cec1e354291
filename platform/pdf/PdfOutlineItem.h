#pragma once

#include <QString>

#include <memory>
#include <vector>

namespace platform {

// One entry of a document's outline. Children are read from the file only when asked for.
class PdfOutlineItem {
public:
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
