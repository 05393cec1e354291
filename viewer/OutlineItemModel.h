#pragma once

#include "platform/pdf/PdfOutlineItem.h"
#include "viewer/OutlineEntry.h"

#include <QAbstractItemModel>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

// The rows of the outline popover: the entries of a document's outline, each level read from the file
// only when the view first opens it, or a flat list of entries without children. One column, the title.
class OutlineItemModel : public QAbstractItemModel {
    Q_OBJECT
public:
    using Item = std::variant<platform::PdfOutlineItem, OutlineEntry>;
    // A title is shown with at most this many characters, on one line: a file can hold titles of any length.
    static constexpr int maximumTitleLength = 500;

    explicit OutlineItemModel(std::vector<Item> topLevel, QObject* parent = nullptr);
    ~OutlineItemModel() override;

    // The entry of a row; none for an invalid index.
    const Item* item(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    struct Node;
    Node* nodeOf(const QModelIndex& index) const;
    const std::vector<std::unique_ptr<Node>>& childrenOf(Node* node) const;
    static void adopt(Node* parent, std::vector<Item> items);

    std::unique_ptr<Node> m_root;
};
