#pragma once

#include "platform/ui/CollectionViewItem.h"
#include "windows/LeftRightButton.h"

class Product;
class ProductCell;
class ProductImageImageView;
class QLabel;

namespace Ui {
class ProductCell;
}

class ProductCellDelegate {
public:
    virtual ~ProductCellDelegate() = default;
    virtual void productCellWasClicked(ProductCell* cell) = 0;
    virtual void productCellWasRightClicked(ProductCell* cell) = 0;
};

// A product in the library list: its cover and title. Pressing the left mouse button on it opens
// the product, the right one opens it on the language chooser; Return on the focused item opens it as
// the left button does. Assistive technology reads it by its title and author.
class ProductCell : public platform::CollectionViewItem, public LeftRightButtonDelegate {
    Q_OBJECT
public:
    explicit ProductCell(QWidget* parent = nullptr);
    ~ProductCell() override;

    void setRepresentedProduct(Product* product);
    // A product the list no longer shows may be gone after the next save.
    void clearContent() override { setRepresentedProduct(nullptr); }
    void leftRightButtonLeftClick(LeftRightButton* button) override;
    void leftRightButtonRightClick(LeftRightButton* button) override;

    Product* representedProduct() const { return m_representedProduct; }
    ProductCellDelegate* delegate() const { return m_delegate; }
    void setDelegate(ProductCellDelegate* delegate) { m_delegate = delegate; }
    QLabel* productTitleLabel() const;
    ProductImageImageView* productImageView() const;
    LeftRightButton* leftRightButton() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    Ui::ProductCell* m_ui;
    Product* m_representedProduct = nullptr;
    ProductCellDelegate* m_delegate = nullptr;
};
