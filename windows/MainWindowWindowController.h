/*
 * Declares the library window's controller, which is also the data source and flow-layout delegate
 * of its collection views and the delegate of product cells, edit cells, the web page window and
 * the book viewers. It holds at most one open web page controller and a list of book viewer
 * controllers, next to the products it shows. Whether it is subscribed to product changes is read
 * from a single stored connection. The getters hand out the form's widgets and menu actions.
 */
#pragma once

#include "platform/ui/CollectionView.h"
#include "platform/ui/WindowController.h"
#include "viewer/BookViewerWindowControllerDelegate.h"
#include "windows/EditProductCell.h"
#include "windows/PageRequestWebViewWindowControllerDelegate.h"
#include "windows/ProductCell.h"

#include <vector>

// Named only, because the header uses these types only through pointers; their full definitions
// are needed only where the controller is implemented.
class Product;
class QAction;
class QLabel;
class QPushButton;

namespace platform {
// Also used only through pointers here.
class ActivityIndicator;
class ManagedObject;
}

namespace Ui {
// The form class generated from the "MainWindow" layout, held by pointer so that the generated
// header stays out of this one.
class MainWindow;
}

// The library window of the signed-in user: the products as cover-and-title items, opening them in
// viewer windows (one per product), the edit mode for language editions and local copies, the
// synchronisation button, the update message and the account menu.
class MainWindowWindowController : public platform::WindowController,
                                   public PageRequestWebViewWindowControllerDelegate,
                                   public BookViewerWindowControllerDelegate,
                                   public platform::CollectionViewDataSource,
                                   public platform::CollectionViewDelegateFlowLayout,
                                   public ProductCellDelegate,
                                   public EditProductCellDelegate {
    Q_OBJECT
public:
    // Loads the "MainWindow" layout, sets it up and starts the first synchronisation.
    MainWindowWindowController();
    ~MainWindowWindowController() override;

    void windowWillClose();
    void modalWindowDidClose(PageRequestWebViewWindowController* controller) override;
    void bookViewerWindowDidClose(BookViewerWindowController* controller) override;
    void saveLastUsedPageNumberForAllOpenBookViewers();
    void refreshSyncButtonEnabled();
    void actionSyncButton();
    void actionLogoutMenuButton();
    void actionOpenWebsiteMenuButton();
    void actionMessageToSupportMenuButton();
    void actionAboutAppMenuButton();
    void actionUpdateAppButton();
    void productCellWasClicked(ProductCell* cell) override;
    void productCellWasRightClicked(ProductCell* cell) override;
    void openProduct(Product* product, bool forceChooseLanguage);
    void actionEditButton();
    void actionEditDoneButton();
    void editProductCellDeleteAudioWasClicked(EditProductCell* cell) override;
    void editProductCellDeleteBookWasClicked(EditProductCell* cell) override;
    void performSync();
    void notifSyncStarted();
    void notifSyncFinished();
    void notifAppUpdateIsAvailable();
    void startSubscribingToProducts();
    void stopSubscribingToProducts();
    void observeValueForKeyPath(const QString& keyPath, platform::ManagedObject* object);
    void reloadProducts();
    int collectionViewNumberOfItemsInSection(platform::CollectionView* view, int section) override;
    platform::CollectionViewItem* collectionViewItemForRepresentedObjectAtIndexPath(
        platform::CollectionView* view, const platform::IndexPath& indexPath) override;
    QSize collectionViewLayoutSizeForItemAtIndexPath(platform::CollectionView* view,
                                                     const platform::IndexPath& indexPath) override;
    QMargins collectionViewLayoutInsetForSectionAtIndex(platform::CollectionView* view, int section) override;

    PageRequestWebViewWindowController* pageRequestWebViewWindowController() const
    {
        return m_pageRequestWebViewWindowController;
    }
    const std::vector<BookViewerWindowController*>& bookViewerWindowControllers() const
    {
        return m_bookViewerWindowControllers;
    }
    const std::vector<Product*>& products() const { return m_products; }
    // A default-constructed or disconnected QMetaObject::Connection converts to false, so this
    // holds only while m_productsObservation is a live connection.
    bool isSubscribedToProducts() const { return bool(m_productsObservation); }
    platform::CollectionView* collectionView() const;
    platform::CollectionView* editCollectionView() const;
    QWidget* editOverlayView() const;
    platform::ActivityIndicator* syncActivityIndicator() const;
    QPushButton* syncButton() const;
    QWidget* appUpdateAvailableMessage() const;
    QAction* nameMenuItem() const;
    QAction* emailMenuItem() const;
    QLabel* appVersionLabel() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void awakeFromNib();
    void connectActions();

    Ui::MainWindow* m_ui;
    // Starts as null, so no web page window is counted as open until one is set.
    PageRequestWebViewWindowController* m_pageRequestWebViewWindowController = nullptr;
    std::vector<BookViewerWindowController*> m_bookViewerWindowControllers;
    std::vector<Product*> m_products;
    // The only state that isSubscribedToProducts reads.
    QMetaObject::Connection m_productsObservation;
};
