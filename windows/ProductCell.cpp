/*
 * Fills the list item from its form, whose LeftRightButton lies over the item and whose clicks the
 * cell forwards to its delegate. Setting a product fills the title, the cover and the accessible
 * names; a null product empties them.
 */
#include "windows/ProductCell.h"

#include "model/Product.h"
#include "ui_ProductCell.h"
#include "windows/ProductAccessibleName.h"
#include "windows/ProductCellBackground.h"

#include <QKeyEvent>

ProductCell::ProductCell(QWidget* parent)
    : platform::CollectionViewItem(parent)
    , m_ui(new Ui::ProductCell)
{
    m_ui->setupUi(this);
    // Makes the button's clicks arrive in leftRightButtonLeftClick and leftRightButtonRightClick.
    m_ui->leftRightButton->setDelegate(this);
    // Raised to the top of the stacking order, so it receives presses over the cover and the
    // title.
    m_ui->leftRightButton->raise();
    // The item takes the focus when clicked, but not by Tab.
    setFocusPolicy(Qt::ClickFocus);
}

ProductCell::~ProductCell()
{
    delete m_ui;
}

void ProductCell::setRepresentedProduct(Product* product)
{
    m_representedProduct = product;
    m_ui->productTitleLabel->setText(product ? product->title() : QString());
    m_ui->productImageView->setRepresentedProduct(product);
    setAccessibleName(productAccessibleName(product));
    // The button covering the item carries the same name as the item.
    m_ui->leftRightButton->setAccessibleName(accessibleName());
}

void ProductCell::leftRightButtonLeftClick(LeftRightButton*)
{
    if (m_delegate)
        m_delegate->productCellWasClicked(this);
}

void ProductCell::leftRightButtonRightClick(LeftRightButton*)
{
    if (m_delegate)
        m_delegate->productCellWasRightClicked(this);
}

QLabel* ProductCell::productTitleLabel() const
{
    return m_ui->productTitleLabel;
}

ProductImageImageView* ProductCell::productImageView() const
{
    return m_ui->productImageView;
}

LeftRightButton* ProductCell::leftRightButton() const
{
    return m_ui->leftRightButton;
}

void ProductCell::paintEvent(QPaintEvent*)
{
    paintProductCellBackground(this);
}

void ProductCell::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        platform::CollectionViewItem::keyPressEvent(event);
        return;
    }
    event->accept();
    // Return and Enter go through the same path as a left click.
    leftRightButtonLeftClick(m_ui->leftRightButton);
}

void ProductCell::focusInEvent(QFocusEvent* event)
{
    platform::CollectionViewItem::focusInEvent(event);
    // Repaints so that the focus outline appears or goes.
    update();
}

void ProductCell::focusOutEvent(QFocusEvent* event)
{
    platform::CollectionViewItem::focusOutEvent(event);
    update();
}

void ProductCell::resizeEvent(QResizeEvent* event)
{
    platform::CollectionViewItem::resizeEvent(event);
    // The button lies over the whole item, above the cover and the title.
    m_ui->leftRightButton->setGeometry(rect());
}
