/*
 * Tests two input-handling views and the product cells of the library list. The first two tests
 * build synthetic input with send, and deliver passes any event left unaccepted up the parent
 * chain; a Recorder parent counts what gets through. The fixture tests sign in to the test book
 * service, hold or release cover downloads, or write cover files directly. They check that covers
 * replace the fallback in every view, are fetched only for products in sight, follow only a view's
 * current product, and that no cell keeps a product a synchronisation replaced.
 */
#include "app/FileManager.h"
#include "app/StateManager.h"
#include "model/Product.h"
#include "platform/NotificationCenter.h"
#include "app/Common.h"
#include "tests/support/LibraryFixture.h"
#include "tools/standin/BookService.h"
#include "tools/standin/CoverPainter.h"
#include "windows/EditProductCell.h"
#include "windows/LeftRightButton.h"
#include "windows/MainWindowWindowController.h"
#include "windows/NoClickThroughView.h"
#include "windows/ProductCell.h"
#include "windows/ProductImageCache.h"
#include "windows/ProductImageImageView.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

namespace {

// Qt resource path of the fallback cover, used to draw the image a view shows when it has no
// cover.
const QString fallbackPath = QStringLiteral(":/images/bookFallback");

// Draws the fallback at the view's pixel size through the shared cache and compares it with what
// the view shows. A null image never counts as the fallback.
bool showsFallback(const ProductImageImageView* view)
{
    const QImage fallback
        = ProductImageCache::shared().pixmap(fallbackPath, view->size() * view->devicePixelRatio()).toImage();
    return !view->image().isNull() && view->image().toImage() == fallback;
}

// Counts the mouse and wheel events that reach it, that is, that its child let through.
class Recorder : public QWidget {
public:
    int events = 0;

protected:
    // Accepts and counts the listed event types, so none of them goes any further up; every other
    // event is handled by QWidget as usual.
    bool event(QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::Enter:
        case QEvent::Leave:
            ++events;
            return true;
        default:
            return QWidget::event(event);
        }
    }
};

// Delegate that counts how often a LeftRightButton reports a left or a right click.
class Clicks : public LeftRightButtonDelegate {
public:
    int left = 0;
    int right = 0;
    void leftRightButtonLeftClick(LeftRightButton*) override { ++left; }
    void leftRightButtonRightClick(LeftRightButton*) override { ++right; }
};

// The kinds of input send can produce; Drag and RightDrag are moves with a button held.
enum class Input { LeftPress, RightPress, MiddlePress, Release, Move, Drag, RightDrag, Enter, Leave, Wheel };

// Delivers the input as input from the window system is delivered: an event that a view leaves
// unaccepted goes on to its parent. (The application does this walk for wheel events only when they
// come from the window system, which a test cannot send.)
void deliver(QWidget* target, QEvent* event)
{
    for (QWidget* widget = target; widget; widget = widget->parentWidget()) {
        // Each widget gets the event marked accepted, as the application does; a widget that
        // ignores it clears the flag, and the walk goes on.
        event->setAccepted(true);
        QApplication::sendEvent(widget, event);
        // The walk ends at the first widget that takes the event, at a window, or at a widget that
        // stops mouse propagation.
        if (event->isAccepted() || widget->isWindow() || widget->testAttribute(Qt::WA_NoMousePropagation))
            return;
    }
}

void send(QWidget* target, Input input)
{
    // Every event lands at (5, 5), which is inside any target resized to 50 by 50 as these tests
    // do.
    const QPointF at(5, 5);
    const QPointF global = target->mapToGlobal(at);
    auto mouse = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, global, button, held, Qt::NoModifier);
        deliver(target, &event);
    };
    switch (input) {
    case Input::LeftPress:
        return mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    case Input::RightPress:
        return mouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton);
    case Input::MiddlePress:
        return mouse(QEvent::MouseButtonPress, Qt::MiddleButton, Qt::MiddleButton);
    case Input::Release:
        // A release reports the left button as the one that changed, with no buttons still held.
        return mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    case Input::Move:
        return mouse(QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
    case Input::Drag:
        return mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
    case Input::RightDrag:
        return mouse(QEvent::MouseMove, Qt::NoButton, Qt::RightButton);
    case Input::Enter: {
        QEnterEvent event(at, at, global);
        deliver(target, &event);
        return;
    }
    case Input::Leave: {
        QEvent event(QEvent::Leave);
        deliver(target, &event);
        return;
    }
    case Input::Wheel: {
        // One wheel notch downwards: 120 angle-delta units are one step in Qt, and a negative y
        // value points towards the user.
        QWheelEvent event(at, global, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        deliver(target, &event);
        return;
    }
    }
}

} // namespace

// Only presses count as clicks, left and right separately. Middle presses, releases, moves, drags
// and crossings are kept by the button, and only the wheel reaches the parent, which lets a list
// behind the button scroll.
TEST(EventViews, LeftRightButtonActsOnPressesOnlyAndLetsTheWheelThrough)
{
    struct Case {
        Input input;
        int left;
        int right;
        bool reachesParent;
    };
    const std::vector<Case> cases = {
        {Input::LeftPress, 1, 0, false}, {Input::RightPress, 0, 1, false}, {Input::MiddlePress, 0, 0, false},
        {Input::Release, 0, 0, false},   {Input::Move, 0, 0, false},       {Input::Drag, 0, 0, false},
        {Input::RightDrag, 0, 0, false}, {Input::Enter, 0, 0, false},      {Input::Leave, 0, 0, false},
        {Input::Wheel, 0, 0, true},
    };
    for (const Case& c : cases) {
        // A fresh parent and button for each case keep the counts apart; the parent owns the
        // button and deletes it.
        Recorder parent;
        auto* button = new LeftRightButton(&parent);
        button->resize(50, 50);
        Clicks clicks;
        button->setDelegate(&clicks);
        send(button, c.input);
        EXPECT_EQ(clicks.left, c.left) << int(c.input);
        EXPECT_EQ(clicks.right, c.right) << int(c.input);
        EXPECT_EQ(parent.events > 0, c.reachesParent) << int(c.input);
    }
}

// Unlike the button, this view keeps the wheel as well, so the parent must count nothing for any
// input.
TEST(EventViews, NoClickThroughViewKeepsEveryMouseAndWheelEvent)
{
    for (Input input : {Input::LeftPress, Input::RightPress, Input::MiddlePress, Input::Release, Input::Move,
                        Input::Drag, Input::Enter, Input::Leave, Input::Wheel}) {
        Recorder parent;
        auto* view = new NoClickThroughView(&parent);
        view->resize(50, 50);
        send(view, input);
        EXPECT_EQ(parent.events, 0) << int(input);
    }
}

class ProductCellsTest : public LibraryFixture {
protected:
    // Products 1..count with small covers, added to the stand-in's catalogue.
    void addCatalogProducts(int count)
    {
        for (int i = 1; i <= count; ++i) {
            standin::CatalogProduct product;
            // Ids start at 5001, and titles are padded to three digits, from Tittel 001 upwards.
            product.id = 5000 + i;
            product.title = QStringLiteral("Tittel %1").arg(i, 3, 10, QChar('0'));
            product.cover = standin::CoverPainter::png(product.title, "Forfatter", QColor(40, 90, 160), QSize(60, 90));
            service->catalog().add(product);
        }
    }

    // Counts every request made so far to the cover endpoint of the test service.
    int coverRequests() const { return int(service->requestsTo("/macapp/file/product_image").size()); }

    // Products sit in section 0; the cast assumes each item of the list is a ProductCell.
    ProductCell* cellAt(int index) const
    {
        return static_cast<ProductCell*>(mainWindow()->collectionView()->itemAtIndexPath({0, index}));
    }

    // Writes a solid-colour PNG to the local file behind url; if the save fails, only this helper
    // returns, but the test is still marked as failed.
    static void writeCover(const QUrl& url, const QColor& colour, QSize size = QSize(60, 90))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(url.toLocalFile(), "PNG"));
    }
};

// Holding product 101's cover download keeps both the list cell and the edit cell on the fallback.
// Releasing it must update both views to the same picture.
TEST_F(ProductCellsTest, ACoverThatArrivesReplacesTheFallbackInEveryViewOfItsProduct)
{
    const QString cover = standin::BookService::coverPath(101);
    service->hold(cover);
    signIn();
    // Edit mode builds the edit list, so both views of product 101 exist.
    mainWindow()->actionEditButton();
    ASSERT_TRUE(waitFor([&] { return service->heldCount(cover) == 1; }));
    ProductImageImageView* listView = cellAt(0)->productImageView();
    auto* editCell = static_cast<EditProductCell*>(mainWindow()->editCollectionView()->itemAtIndexPath({0, 0}));
    ASSERT_EQ(cellAt(0)->representedProduct(), productWithID(101));
    ASSERT_EQ(editCell->representedProduct(), productWithID(101));
    EXPECT_TRUE(showsFallback(listView));
    EXPECT_TRUE(showsFallback(editCell->productImageView()));

    service->release(cover);
    ASSERT_TRUE(waitFor([&] { return !showsFallback(listView) && !showsFallback(editCell->productImageView()); }));
    EXPECT_EQ(listView->image().toImage(), editCell->productImageView()->image().toImage());
    // Drawn into the view's own size, not at the size of the file.
    EXPECT_LE(listView->image().height(), listView->height());
    EXPECT_LE(listView->image().width(), listView->width());
}

// With 60 products, only the visible cells ask for covers; scrolling to the end asks for about one
// more screenful.
TEST_F(ProductCellsTest, CoversAreRequestedOnlyForProductsInSight)
{
    addCatalogProducts(60);
    signIn();
    const int shown = int(mainWindow()->collectionView()->visibleItems().size());
    ASSERT_GT(shown, 3);
    // Between 4 and 19 visible items means the window shows only part of the 60 products.
    ASSERT_LT(shown, 20);
    ASSERT_TRUE(waitFor([&] { return coverRequests() == shown; }));
    QScrollBar* scroll = mainWindow()->collectionView()->verticalScrollBar();
    scroll->setValue(scroll->maximum());
    // Two screenfuls, or one fewer: with 12 shown, 23 or 24 requests are accepted.
    ASSERT_TRUE(waitFor([&] { return coverRequests() == 2 * shown || coverRequests() == 2 * shown - 1; }));
    // The pause gives any further requests time to appear before the upper bound is checked.
    QTest::qWait(200);
    EXPECT_LE(coverRequests(), 2 * shown);
    // Only a screenful of items exists, whatever the length of the list.
    EXPECT_LE(mainWindow()->window()->findChildren<ProductCell*>().size(), qsizetype(shown + 1));
}

// A wheel event sent to a cell's button must reach the list and move its scroll bar, because the
// button lets the wheel through.
TEST_F(ProductCellsTest, TheWheelOverAProductScrollsTheList)
{
    addCatalogProducts(30);
    signIn();
    QScrollBar* scroll = mainWindow()->collectionView()->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0);
    send(cellAt(1)->leftRightButton(), Input::Wheel);
    EXPECT_GT(scroll->value(), 0);
}

TEST_F(ProductCellsTest, ImageViewReloadsForANewProductOnlyAndListensToThatProductAlone)
{
    // Both downloads are held, so covers can only come from the files this test writes.
    for (int id : {101, 102})
        service->hold(standin::BookService::coverPath(id));
    signIn();
    Product* first = productWithID(101);
    Product* second = productWithID(102);
    ProductImageImageView view;
    view.resize(42, 60);
    view.setRepresentedProduct(first);
    EXPECT_TRUE(showsFallback(&view));

    // Covers that appear without their announcement: only a reload would show them.
    writeCover(delegate->fileManager()->productImageFileURL(first, "hi"), Qt::red);
    writeCover(delegate->fileManager()->productImageFileURL(second, "hi"), Qt::green);
    // Setting the same product again does not reload, so the freshly written file stays unseen.
    view.setRepresentedProduct(first);
    EXPECT_TRUE(showsFallback(&view));

    // Covers are decoded on a worker thread.
    view.setRepresentedProduct(second);
    ASSERT_TRUE(waitFor([&] { return !view.image().isNull(); }));
    EXPECT_EQ(view.image().toImage().pixelColor(10, 10), QColor(Qt::green));
    // With the cache cleared and the file removed, a reload of the second product can only find
    // the fallback.
    ProductImageCache::shared().clear();
    QFile::remove(delegate->fileManager()->productImageFileURL(second, "hi").toLocalFile());
    // The view ignores a notice for another product and keeps green; a notice for its own product
    // reloads and finds no file.
    platform::NotificationCenter::defaultCenter().post(notifProductImageDidBecomeAvailable, first);
    EXPECT_EQ(view.image().toImage().pixelColor(10, 10), QColor(Qt::green));
    platform::NotificationCenter::defaultCenter().post(notifProductImageDidBecomeAvailable, second);
    EXPECT_TRUE(showsFallback(&view));
}

// Leaves cells waiting for reuse and hidden edit cells behind, then synchronises. Each cell's
// product must afterwards be null or one of the products the main window lists now.
TEST_F(ProductCellsTest, NoCellShownOrWaitingForReuseKeepsAProductThatASynchronisationReplaced)
{
    addCatalogProducts(30);
    signIn();
    // Cells of both lists: the edit list's, hidden again, and the list's, some of them out of sight since
    // the window shrank.
    mainWindow()->actionEditButton();
    QApplication::processEvents();
    mainWindow()->actionEditDoneButton();
    QWidget* window = mainWindow()->window();
    // Halving the height puts some list cells out of sight, which the next assertion checks by
    // finding more cells than visible items.
    window->resize(window->width(), window->height() / 2);
    QApplication::processEvents();
    ASSERT_GT(
        window->findChildren<ProductCell*>().size(), qsizetype(mainWindow()->collectionView()->visibleItems().size()));
    ASSERT_FALSE(window->findChildren<EditProductCell*>().isEmpty());

    // Every product is replaced by a new row, and the save frees the old ones.
    mainWindow()->actionSyncButton();
    waitForSyncToEnd();
    const std::vector<Product*>& listed = mainWindow()->products();
    // A cell with no product passes; otherwise its product must be one of the listed ones.
    const auto listedOrNone = [&listed](Product* product) {
        return !product || std::find(listed.begin(), listed.end(), product) != listed.end();
    };
    for (const ProductCell* cell : window->findChildren<ProductCell*>())
        EXPECT_TRUE(listedOrNone(cell->representedProduct()));
    for (const EditProductCell* cell : window->findChildren<EditProductCell*>())
        EXPECT_TRUE(listedOrNone(cell->representedProduct()));
}

TEST_F(ProductCellsTest, AViewShowsTheCoverOfItsCurrentProductWhicheverDecodeEndsLast)
{
    for (int id : { 101, 102, 103 })
        service->hold(standin::BookService::coverPath(id));
    signIn();
    Product* first = productWithID(101);
    Product* second = productWithID(102);
    Product* third = productWithID(103);
    const QUrl firstFile = delegate->fileManager()->productImageFileURL(first, "hi");
    // A large cover decodes long after a small one.
    writeCover(firstFile, Qt::red, QSize(3000, 4500));
    writeCover(delegate->fileManager()->productImageFileURL(second, "hi"), Qt::green);
    QFile broken(delegate->fileManager()->productImageFileURL(third, "hi").toLocalFile());
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // Text in place of PNG data makes the third cover impossible to decode.
    broken.write("no image here");
    broken.close();

    ProductImageImageView view;
    view.resize(42, 60);
    view.setRepresentedProduct(first);
    view.setRepresentedProduct(second);
    // There is no image yet, since decoding runs off the main thread.
    EXPECT_TRUE(view.image().isNull());
    // Both decodes have ended once the first cover is cached.
    const QSize box = view.size() * view.devicePixelRatio();
    ASSERT_TRUE(
        waitFor([&] { return !ProductImageCache::shared().cachedPixmap(firstFile.toLocalFile(), box).isNull(); }));
    ASSERT_FALSE(view.image().isNull());
    // The first decode ends last, yet the view must show green, the cover of its current product.
    EXPECT_EQ(view.image().toImage().pixelColor(10, 10), QColor(Qt::green));

    // A cover file that holds no image counts as missing.
    view.setRepresentedProduct(third);
    EXPECT_TRUE(waitFor([&] { return showsFallback(&view); }));
}
