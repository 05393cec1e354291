/*
 * Runs the library window. It has one product list for opening books and an edit overlay with a
 * second list for deleting downloaded files, and this controller feeds both from m_products as
 * their data source and delegate. reloadProducts rebuilds m_products from the signed-in user's
 * products and reloads both lists; it runs at start, at the end of a sync, on each edit toggle,
 * after a product is opened and when the user's products relationship changes. Open book viewers
 * are tracked in m_bookViewerWindowControllers. While any viewer is open, the sync button is
 * disabled and performSync does nothing, and during a sync products cannot be opened.
 */
#include "windows/MainWindowWindowController.h"

#include "app/AppDelegate.h"
#include "app/Common.h"
#include "app/FileManager.h"
#include "app/StateManager.h"
#include "model/Book.h"
#include "model/Product.h"
#include "model/User.h"
#include "platform/DesktopOpener.h"
#include "platform/NotificationCenter.h"
#include "platform/store/ObjectContext.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Alert.h"
#include "server/HelpPageRequest.h"
#include "server/SyncManager.h"
#include "ui_MainWindow.h"
#include "viewer/BookViewerWindowController.h"
#include "windows/PageRequestWebViewWindowController.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QMainWindow>

#include <algorithm>

namespace {
const QString productCellIdentifier = QStringLiteral("ProductCell");
const QString editProductCellIdentifier = QStringLiteral("EditProductCell");
const QString productsKey = QStringLiteral("products");
// Every row in both lists has this height; the width follows the viewport.
constexpr int itemHeight = 70;
// Vertical gap between rows, applied to both lists.
constexpr int itemSpacing = 6;

AppDelegate* appDelegate()
{
    return AppDelegate::shared();
}

// Null when nobody is signed in; the callers here check for that.
User* loggedInUser()
{
    return appDelegate()->stateManager()->loggedInUser();
}
}

MainWindowWindowController::MainWindowWindowController()
    : platform::WindowController(new QMainWindow)
    , m_ui(new Ui::MainWindow)
{
    // The generated UI needs the QMainWindow that the base was built with, hence the cast.
    m_ui->setupUi(static_cast<QMainWindow*>(window()));
    // Lets eventFilter catch the window's Close, so every viewer closes along with it.
    window()->installEventFilter(this);
    connectActions();
    // Called last, because it reloads the lists and starts a sync, which need the connections
    // above in place.
    awakeFromNib();
}

MainWindowWindowController::~MainWindowWindowController()
{
    // The relationship connection and the notification observers are dropped first, so no callback
    // reaches a controller that is being destroyed.
    stopSubscribingToProducts();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // Each viewer still in the list is released here.
    for (BookViewerWindowController* viewer : m_bookViewerWindowControllers)
        platform::WindowController::release(viewer);
    platform::WindowController::release(m_pageRequestWebViewWindowController);
    delete m_ui;
}

void MainWindowWindowController::connectActions()
{
    // Both lists share the same data source, delegate and spacing; the data-source methods tell
    // them apart by pointer.
    for (platform::CollectionView* view : {m_ui->collectionView, m_ui->editCollectionView}) {
        view->setDataSource(this);
        view->setDelegate(this);
        view->setLineSpacing(itemSpacing);
        // White cards on the window's own grey.
        view->setFrameShape(QFrame::NoFrame);
        view->viewport()->setBackgroundRole(QPalette::Window);
    }
    // Each list makes its own cell type on demand under its identifier.
    m_ui->collectionView->registerItem(productCellIdentifier, [] { return new ProductCell; });
    m_ui->editCollectionView->registerItem(editProductCellIdentifier, [] { return new EditProductCell; });

    QFont title = m_ui->libraryTitleLabel->font();
    // The title becomes half as large again and bold, so a 10 pt font becomes 15 pt.
    title.setPointSizeF(title.pointSizeF() * 1.5);
    title.setBold(true);
    m_ui->libraryTitleLabel->setFont(title);
    m_ui->appUpdateAvailableMessage->setStyleSheet(
        QStringLiteral("#appUpdateAvailableMessage { background: #fff4c2; border-bottom: 1px solid #e0cf80; }"));
    QPalette footer = m_ui->appVersionLabel->palette();
    // The version footer takes the palette's placeholder colour so it looks muted.
    footer.setColor(QPalette::WindowText, footer.color(QPalette::PlaceholderText));
    m_ui->appVersionLabel->setPalette(footer);

    connect(m_ui->syncButton, &QPushButton::clicked, this, [this] { actionSyncButton(); });
    connect(m_ui->editButton, &QPushButton::clicked, this, [this] { actionEditButton(); });
    connect(m_ui->editDoneButton, &QPushButton::clicked, this, [this] { actionEditDoneButton(); });
    connect(m_ui->updateAppButton, &QPushButton::clicked, this, [this] { actionUpdateAppButton(); });
    connect(m_ui->logoutMenuItem, &QAction::triggered, this, [this] { actionLogoutMenuButton(); });
    connect(m_ui->openWebsiteMenuItem, &QAction::triggered, this, [this] { actionOpenWebsiteMenuButton(); });
    connect(m_ui->messageToSupportMenuItem, &QAction::triggered, this, [this] { actionMessageToSupportMenuButton(); });
    connect(m_ui->aboutAppMenuItem, &QAction::triggered, this, [this] { actionAboutAppMenuButton(); });
    // Quit ends the run through the application delegate, as the sign-in window's quit key does.
    connect(m_ui->quitMenuItem, &QAction::triggered, this, [] { appDelegate()->terminate(); });
}

void MainWindowWindowController::awakeFromNib()
{
    m_bookViewerWindowControllers.clear();
    m_ui->appUpdateAvailableMessage->hide();
    m_ui->editOverlayView->hide();
    m_ui->appVersionLabel->setText(QStringLiteral("Appversjon %1").arg(appVersionString));
    User* user = loggedInUser();
    // Menu texts take "&" as a mnemonic marker; a name or address shows its own "&" only when doubled.
    const auto menuText = [](QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); };
    // With nobody signed in, the name item is blank; the e-mail item keeps whatever text it had
    // when there is no address.
    m_ui->nameMenuItem->setText(user ? menuText(user->fullName()) : QString());
    if (user && !user->email().isEmpty())
        m_ui->emailMenuItem->setText(menuText(user->email()));
    reloadProducts();
    startSubscribingToProducts();
    auto& center = platform::NotificationCenter::defaultCenter();
    // Every observer is keyed by this, so the destructor's removeObserver(this) drops all three.
    center.addObserver(::notifSyncStarted, this, [this](const void*) { notifSyncStarted(); });
    center.addObserver(::notifSyncFinished, this, [this](const void*) { notifSyncFinished(); });
    center.addObserver(::notifAppUpdateIsAvailable, this, [this](const void*) { notifAppUpdateIsAvailable(); });
    // Runs last, so the sync observers above are already in place for its started and finished
    // notifications.
    performSync();
}

bool MainWindowWindowController::eventFilter(QObject* watched, QEvent* event)
{
    // Only the window's own Close is acted on; every event still goes to the base filter.
    if (watched == window() && event->type() == QEvent::Close)
        windowWillClose();
    return platform::WindowController::eventFilter(watched, event);
}

// Closes every open viewer along with the main window. The index is checked again on each pass,
// because a close can shrink the list below the next index.
void MainWindowWindowController::windowWillClose()
{
    // Each close takes its viewer out of the list at once, so the walk runs from the end.
    for (size_t i = m_bookViewerWindowControllers.size(); i-- > 0;)
        if (i < m_bookViewerWindowControllers.size())
            m_bookViewerWindowControllers[i]->performClose();
}

// Only the tracked About window is forgotten and released; reports from any other page window are
// ignored.
void MainWindowWindowController::modalWindowDidClose(PageRequestWebViewWindowController* controller)
{
    if (controller != m_pageRequestWebViewWindowController)
        return;
    m_pageRequestWebViewWindowController = nullptr;
    // Kept alive until its modal loop has returned.
    platform::WindowController::release(controller);
}

// remove and erase take out every copy of the pointer, and the release happens only if the viewer
// was listed, so an unknown or repeated close releases nothing.
void MainWindowWindowController::bookViewerWindowDidClose(BookViewerWindowController* controller)
{
    const auto end = std::remove(m_bookViewerWindowControllers.begin(), m_bookViewerWindowControllers.end(), controller);
    if (end != m_bookViewerWindowControllers.end()) {
        m_bookViewerWindowControllers.erase(end, m_bookViewerWindowControllers.end());
        // The list held the only reference; the viewer is still in its own closing.
        platform::WindowController::release(controller);
    }
    // Re-enables sync once the last viewer is gone.
    refreshSyncButtonEnabled();
}

void MainWindowWindowController::saveLastUsedPageNumberForAllOpenBookViewers()
{
    for (BookViewerWindowController* viewer : m_bookViewerWindowControllers)
        viewer->saveLastUsedPageNumber();
}

void MainWindowWindowController::refreshSyncButtonEnabled()
{
    // Sync stays off while any book viewer is open, matching the guard in performSync.
    m_ui->syncButton->setEnabled(m_bookViewerWindowControllers.empty());
}

void MainWindowWindowController::actionSyncButton()
{
    performSync();
}

void MainWindowWindowController::actionLogoutMenuButton()
{
    // Logging out is refused during a sync, with no message.
    if (appDelegate()->syncManager()->isSyncingAtTheMoment())
        return;
    const int answer = platform::Alert::run(QStringLiteral("Sikker på at du vil logge ut?"),
                                            QStringLiteral("Husk at du trenger internett-tilkobling for å logge inn igjen."),
                                            {QStringLiteral("Logg ut"), QStringLiteral("Avbryt")}, window());
    // Index 0 is the first button, the one that confirms; any other answer keeps the session.
    if (answer != 0)
        return;
    // Dropped before the window closes and the user is logged out, so the products relationship no
    // longer calls into this controller.
    stopSubscribingToProducts();
    window()->close();
    // Releases this controller: nothing of it may be touched afterwards.
    appDelegate()->performLogout();
}

void MainWindowWindowController::actionOpenWebsiteMenuButton()
{
    platform::DesktopOpener::open(QUrl(websiteUrlString()));
}

void MainWindowWindowController::actionMessageToSupportMenuButton()
{
    platform::DesktopOpener::open(QUrl(supportMailtoUrlString()));
}

void MainWindowWindowController::actionAboutAppMenuButton()
{
    // One About window at a time; a click while it is open does nothing.
    if (m_pageRequestWebViewWindowController)
        return;
    m_pageRequestWebViewWindowController = new PageRequestWebViewWindowController(std::make_shared<HelpPageRequest>());
    m_pageRequestWebViewWindowController->setDelegate(this);
    // Returns once the page window has closed.
    m_pageRequestWebViewWindowController->showModalWindow();
}

void MainWindowWindowController::actionUpdateAppButton()
{
    platform::DesktopOpener::open(QUrl(appUpdateUrlString()));
}

void MainWindowWindowController::productCellWasClicked(ProductCell* cell)
{
    openProduct(cell->representedProduct(), false);
}

void MainWindowWindowController::productCellWasRightClicked(ProductCell* cell)
{
    openProduct(cell->representedProduct(), true);
}

void MainWindowWindowController::openProduct(Product* product, bool forceChooseLanguage)
{
    // Nothing opens during a sync or for a null product.
    if (!product || appDelegate()->syncManager()->isSyncingAtTheMoment())
        return;
    // A product that is already open only brings its viewer forward; no second viewer is made.
    for (BookViewerWindowController* viewer : m_bookViewerWindowControllers) {
        if (viewer->representedProduct() == product) {
            viewer->showWindow();
            return;
        }
    }
    // Stamping the current time makes this product sort first on the next reload; for example, a
    // stamp of 500 ranks above 400.
    product->setLastUsed(qint32(QDateTime::currentSecsSinceEpoch()));
    // The list scrolls to the top, where this product now sits.
    m_ui->collectionView->scrollToItemAtTop({0, 0});
    reloadProducts();
    auto* viewer = new BookViewerWindowController(product, forceChooseLanguage);
    // Listed and given its delegate before showWindow, so a close while it is being shown finds it
    // in the list and removes it.
    m_bookViewerWindowControllers.push_back(viewer);
    viewer->setDelegate(this);
    // A book that cannot be opened closes its window while it is being shown, and takes it off the list.
    viewer->showWindow();
    // Runs after showWindow, so a viewer that closed at once leaves sync enabled.
    refreshSyncButtonEnabled();
}

void MainWindowWindowController::actionEditButton()
{
    // The edit list is refreshed before the overlay shows.
    reloadProducts();
    m_ui->editOverlayView->show();
    // The overlay covers the list: the keyboard must not reach it either.
    m_ui->collectionView->setEnabled(false);
}

void MainWindowWindowController::actionEditDoneButton()
{
    // Re-enabled before the overlay hides; both lists then reload to pick up any deletions.
    m_ui->collectionView->setEnabled(true);
    m_ui->editOverlayView->hide();
    reloadProducts();
}

void MainWindowWindowController::editProductCellDeleteAudioWasClicked(EditProductCell* cell)
{
    FileManager* fileManager = appDelegate()->fileManager();
    Product* product = cell->representedProduct();
    // Deletes whichever sound package version the file manager records as downloaded; no
    // confirmation is asked.
    fileManager->deleteSoundpackage(product, fileManager->soundpackageVersionDownloaded(product));
}

void MainWindowWindowController::editProductCellDeleteBookWasClicked(EditProductCell* cell)
{
    const int answer = platform::Alert::run(QStringLiteral("Sikker på at du vil slette lagret kopi av denne boka?"),
                                            QStringLiteral("ADVARSEL: Alle markeringer, notater og figurer vil gå tapt."),
                                            {QStringLiteral("Slett"), QStringLiteral("Avbryt")}, window());
    // Only the first button confirms the deletion.
    if (answer != 0)
        return;
    Product* product = cell->representedProduct();
    appDelegate()->fileManager()->deleteBookFile(product);
    // Only the product's most recently used book is marked as not downloaded; a product for which
    // this yields no book skips the step.
    if (Book* current = product->mostRecentlyUsedBook())
        current->setDownloaded(false);
    // The change is saved later through scheduleSave, not at once.
    appDelegate()->scheduleSave();
}

void MainWindowWindowController::performSync()
{
    // No sync runs while any book viewer is open.
    if (!m_bookViewerWindowControllers.empty())
        return;
    appDelegate()->syncManager()->performSync();
}

void MainWindowWindowController::notifSyncStarted()
{
    m_ui->syncActivityIndicator->startAnimation();
    // Changes the sync makes to products are not followed one by one; notifSyncFinished reloads
    // once at the end.
    stopSubscribingToProducts();
}

void MainWindowWindowController::notifSyncFinished()
{
    m_ui->syncActivityIndicator->stopAnimation();
    // Resubscribes before reloading, so changes after the sync are followed again.
    startSubscribingToProducts();
    reloadProducts();
}

void MainWindowWindowController::notifAppUpdateIsAvailable()
{
    // Nothing here hides the banner again; only awakeFromNib hides it, and that runs from the
    // constructor.
    m_ui->appUpdateAvailableMessage->show();
}

void MainWindowWindowController::startSubscribingToProducts()
{
    User* user = loggedInUser();
    // Does nothing when nobody is signed in or a subscription already exists, so repeated calls
    // never stack connections.
    if (!user || m_productsObservation)
        return;
    // Fires for every relationship change in the context; the lambda passes on only the products
    // relationship of the user captured here.
    m_productsObservation = connect(appDelegate()->managedObjectContext(), &platform::ObjectContext::relationshipChanged,
                                    this, [this, user](platform::ManagedObject* object, const QString& relationship) {
                                        if (object == user && relationship == productsKey)
                                            observeValueForKeyPath(relationship, object);
                                    });
}

void MainWindowWindowController::stopSubscribingToProducts()
{
    // Disconnecting an empty connection does nothing, so this may run when not subscribed, as it
    // does from the destructor, logout and sync start.
    disconnect(m_productsObservation);
    m_productsObservation = {};
}

void MainWindowWindowController::observeValueForKeyPath(const QString&, platform::ManagedObject* object)
{
    // Any User object triggers a full reload; the key path is not used.
    if (dynamic_cast<User*>(object))
        reloadProducts();
}

void MainWindowWindowController::reloadProducts()
{
    // Sort keys are copied out once per product, so the comparator calls no accessors.
    struct Entry {
        qint32 lastUsed;
        QString title;
        Product* product;
    };
    std::vector<Entry> entries;
    if (User* user = loggedInUser()) {
        for (Product* product : user->products())
            if (product->type() == 1)
                entries.push_back({product->lastUsed(), product->title(), product});
    }
    // Most recently used first, then by title in case-sensitive order; stable_sort keeps fully
    // equal entries in the user's product order. For example, stamps 300, 500, 500 with titles B,
    // Z, A sort as A (500), Z (500), B (300).
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.lastUsed != b.lastUsed)
            return a.lastUsed > b.lastUsed;
        return QString::compare(a.title, b.title, Qt::CaseSensitive) < 0;
    });
    m_products.clear();
    m_products.reserve(entries.size());
    for (const Entry& entry : entries)
        m_products.push_back(entry.product);
    // Both lists reload from the same m_products, so their rows match by index.
    m_ui->collectionView->reloadData();
    m_ui->editCollectionView->reloadData();
}

int MainWindowWindowController::collectionViewNumberOfItemsInSection(platform::CollectionView* view, int)
{
    // Any other view reports no rows.
    if (view == m_ui->collectionView || view == m_ui->editCollectionView)
        return int(m_products.size());
    return 0;
}

platform::CollectionViewItem* MainWindowWindowController::collectionViewItemForRepresentedObjectAtIndexPath(
    platform::CollectionView* view, const platform::IndexPath& indexPath)
{
    // An index outside m_products yields no item.
    if (indexPath.item < 0 || size_t(indexPath.item) >= m_products.size())
        return nullptr;
    Product* product = m_products[size_t(indexPath.item)];
    if (view == m_ui->collectionView) {
        // The cast relies on each identifier being registered with its own cell type in
        // connectActions.
        auto* cell = static_cast<ProductCell*>(view->makeItemWithIdentifier(productCellIdentifier, indexPath));
        cell->setRepresentedProduct(product);
        cell->setDelegate(this);
        return cell;
    }
    if (view == m_ui->editCollectionView) {
        auto* cell = static_cast<EditProductCell*>(view->makeItemWithIdentifier(editProductCellIdentifier, indexPath));
        cell->setRepresentedProduct(product);
        // The cell's delete buttons report to this controller.
        cell->setDelegate(this);
        return cell;
    }
    return nullptr;
}

QSize MainWindowWindowController::collectionViewLayoutSizeForItemAtIndexPath(platform::CollectionView* view,
                                                                             const platform::IndexPath&)
{
    // Rows span the full viewport width, so they resize with the window.
    return {view->viewport()->width(), itemHeight};
}

QMargins MainWindowWindowController::collectionViewLayoutInsetForSectionAtIndex(platform::CollectionView*, int)
{
    // QMargins order is left, top, right, bottom: 8 at the sides and 12 above and below.
    return {8, 12, 8, 12};
}

platform::CollectionView* MainWindowWindowController::collectionView() const
{
    return m_ui->collectionView;
}

platform::CollectionView* MainWindowWindowController::editCollectionView() const
{
    return m_ui->editCollectionView;
}

QWidget* MainWindowWindowController::editOverlayView() const
{
    return m_ui->editOverlayView;
}

platform::ActivityIndicator* MainWindowWindowController::syncActivityIndicator() const
{
    return m_ui->syncActivityIndicator;
}

QPushButton* MainWindowWindowController::syncButton() const
{
    return m_ui->syncButton;
}

QWidget* MainWindowWindowController::appUpdateAvailableMessage() const
{
    return m_ui->appUpdateAvailableMessage;
}

QAction* MainWindowWindowController::nameMenuItem() const
{
    return m_ui->nameMenuItem;
}

QAction* MainWindowWindowController::emailMenuItem() const
{
    return m_ui->emailMenuItem;
}

QLabel* MainWindowWindowController::appVersionLabel() const
{
    return m_ui->appVersionLabel;
}
