/*
 * A collection view cell for editing one product. It shows the product's title, image and
 * accessible name, offers a popup of its editions' languages, and has buttons to delete the
 * downloaded soundtrack and the book file. setRepresentedProduct fills it all. Choosing a language
 * marks that edition as last used and schedules a save. The delete buttons hand the work to the
 * delegate. After each of these steps, the buttons' enabled and hidden states are worked out again
 * from the file manager and the current edition.
 */
#include "windows/EditProductCell.h"

#include "app/AppDelegate.h"
#include "app/FileManager.h"
#include "model/Book.h"
#include "model/Product.h"
#include "ui_EditProductCell.h"
#include "windows/LanguagePopup.h"
#include "windows/ProductAccessibleName.h"
#include "windows/ProductCellBackground.h"

#include <QDateTime>

EditProductCell::EditProductCell(QWidget* parent)
    : platform::CollectionViewItem(parent)
    , m_ui(new Ui::EditProductCell)
{
    m_ui->setupUi(this);
    // Only a choice the user makes counts, not the rebuilding of the entries.
    connect(m_ui->chooseLanguagePopupButton, &QComboBox::activated, this, [this] { actionLanguageSelected(); });
    connect(m_ui->deleteAudioButton, &QPushButton::clicked, this, [this] { actionDeleteAudio(); });
    connect(m_ui->deleteBookButton, &QPushButton::clicked, this, [this] { actionDeleteBook(); });
}

EditProductCell::~EditProductCell()
{
    delete m_ui;
}

// Accepts null: the title becomes empty and both delete buttons stay disabled.
void EditProductCell::setRepresentedProduct(Product* product)
{
    m_representedProduct = product;
    m_ui->productTitleLabel->setText(product ? product->title() : QString());
    m_ui->productImageView->setRepresentedProduct(product);
    setAccessibleName(productAccessibleName(product));
    refreshDeleteButtonsEnabled();
    refreshChooseLanguagePopupButton();
}

void EditProductCell::refreshDeleteButtonsEnabled()
{
    // Both buttons start disabled, so a null product leaves nothing to click.
    m_ui->deleteAudioButton->setEnabled(false);
    m_ui->deleteBookButton->setEnabled(false);
    if (!m_representedProduct)
        return;
    FileManager* fileManager = AppDelegate::shared()->fileManager();
    // A downloaded soundpackage version above 0 means there is audio to delete.
    m_ui->deleteAudioButton->setEnabled(fileManager->soundpackageVersionDownloaded(m_representedProduct) > 0);
    m_ui->deleteBookButton->setEnabled(fileManager->bookFileExists(m_representedProduct));
    const Book* current = m_representedProduct->mostRecentlyUsedBook();
    // Hidden while the service offers no soundtrack for the current edition. Visibility set through
    // the button's own attribute keeps it right also while the cell itself is off the screen.
    m_ui->deleteAudioButton->setHidden(!current || current->latestElementSetVersion() <= 0);
}

void EditProductCell::refreshChooseLanguagePopupButton()
{
    FillPopupWithLanguagesOfProduct(m_ui->chooseLanguagePopupButton, m_representedProduct);
}

void EditProductCell::actionLanguageSelected()
{
    // A current index below 0 means the popup is empty or has no selection.
    if (!m_representedProduct || m_ui->chooseLanguagePopupButton->currentIndex() < 0)
        return;
    const QString language = m_ui->chooseLanguagePopupButton->currentText();
    // The first edition whose language equals the popup's text is chosen. If none matches, nothing
    // changes.
    const std::vector<Book*> books = m_representedProduct->books();
    const auto chosen
        = std::find_if(books.begin(), books.end(), [&language](const Book* book) { return book->language() == language; });
    if (chosen == books.end())
        return;
    (*chosen)->setLastUsed(qint32(QDateTime::currentSecsSinceEpoch()));
    AppDelegate::shared()->scheduleSave();
    // The popup and the buttons are rebuilt after the save is scheduled, so both reflect the
    // edition just marked as last used.
    refreshChooseLanguagePopupButton();
    refreshDeleteButtonsEnabled();
}

void EditProductCell::actionDeleteAudio()
{
    // Without a delegate nothing is deleted, but the buttons are still refreshed. The refresh
    // after the delegate returns shows whether the file is gone.
    if (m_delegate)
        m_delegate->editProductCellDeleteAudioWasClicked(this);
    refreshDeleteButtonsEnabled();
}

void EditProductCell::actionDeleteBook()
{
    if (m_delegate)
        m_delegate->editProductCellDeleteBookWasClicked(this);
    refreshDeleteButtonsEnabled();
}

QLabel* EditProductCell::productTitleLabel() const
{
    return m_ui->productTitleLabel;
}

ProductImageImageView* EditProductCell::productImageView() const
{
    return m_ui->productImageView;
}

QComboBox* EditProductCell::chooseLanguagePopupButton() const
{
    return m_ui->chooseLanguagePopupButton;
}

QPushButton* EditProductCell::deleteAudioButton() const
{
    return m_ui->deleteAudioButton;
}

QPushButton* EditProductCell::deleteBookButton() const
{
    return m_ui->deleteBookButton;
}

void EditProductCell::paintEvent(QPaintEvent*)
{
    // The shared cell painter draws the background in place of the widget's default painting.
    paintProductCellBackground(this);
}
