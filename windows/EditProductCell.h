#pragma once

#include "platform/ui/CollectionViewItem.h"

class EditProductCell;
class Product;
class ProductImageImageView;
class QComboBox;
class QLabel;
class QPushButton;

namespace Ui {
class EditProductCell;
}

class EditProductCellDelegate {
public:
    virtual ~EditProductCellDelegate() = default;
    virtual void editProductCellDeleteAudioWasClicked(EditProductCell* cell) = 0;
    virtual void editProductCellDeleteBookWasClicked(EditProductCell* cell) = 0;
};

// A product in the edit list: cover, title, the choice of the current language edition and the
// buttons that delete the current edition's book file or soundtrack package from this computer.
class EditProductCell : public platform::CollectionViewItem {
    Q_OBJECT
public:
    explicit EditProductCell(QWidget* parent = nullptr);
    ~EditProductCell() override;

    void setRepresentedProduct(Product* product);
    // A product the list no longer shows may be gone after the next save.
    void clearContent() override { setRepresentedProduct(nullptr); }
    void refreshDeleteButtonsEnabled();
    void refreshChooseLanguagePopupButton();
    void actionLanguageSelected();
    void actionDeleteAudio();
    void actionDeleteBook();

    Product* representedProduct() const { return m_representedProduct; }
    EditProductCellDelegate* delegate() const { return m_delegate; }
    void setDelegate(EditProductCellDelegate* delegate) { m_delegate = delegate; }
    QLabel* productTitleLabel() const;
    ProductImageImageView* productImageView() const;
    QComboBox* chooseLanguagePopupButton() const;
    QPushButton* deleteAudioButton() const;
    QPushButton* deleteBookButton() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Ui::EditProductCell* m_ui;
    Product* m_representedProduct = nullptr;
    EditProductCellDelegate* m_delegate = nullptr;
};
