/*
 * Signs in, waits until every listed product has its "hi" cover file and every visible cell shows
 * a decoded cover rather than the fallback, then saves three grabs of the library window into the
 * build directory: as loaded, after Down moves the keyboard choice, and in edit mode. Each saved
 * path is printed; the test checks only that grabbing and saving succeed.
 */
#include "app/FileManager.h"
#include "model/Product.h"
#include "tests/support/LibraryFixture.h"
#include "windows/MainWindowWindowController.h"
#include "windows/ProductCell.h"
#include "windows/ProductImageCache.h"
#include "windows/ProductImageImageView.h"

#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QTest>

// Saves the library window with the stand-in's sample library, covers fetched, for a person to look at.
TEST_F(LibraryFixture, LibraryWindowScreenshot)
{
    signIn();
    ASSERT_TRUE(waitFor([this] {
        for (Product* product : mainWindow()->products())
            if (!QFile::exists(delegate->fileManager()->productImageFileURL(product, "hi").toLocalFile()))
                return false;
        return true;
    }));
    // Covers are decoded on a worker thread: every cover in sight is shown before the picture is taken.
    ASSERT_TRUE(waitFor([this] {
        for (auto* cell : mainWindow()->window()->findChildren<ProductCell*>()) {
            const ProductImageImageView* view = cell->productImageView();
            // The fallback is fetched at the view's size times its device pixel ratio, so it
            // matches, pixel for pixel, a view still showing it.
            const QImage fallback
                = ProductImageCache::shared()
                      .pixmap(QStringLiteral(":/images/bookFallback"), view->size() * view->devicePixelRatio())
                      .toImage();
            // Hidden cells are skipped; a visible one with no image or with the fallback keeps the
            // wait going.
            if (cell->isVisible() && (view->image().isNull() || view->image().toImage() == fallback))
                return false;
        }
        return true;
    }));
    const QString path = QStringLiteral(LESORA_BUILD_DIR "/library-window.png");
    ASSERT_TRUE(mainWindow()->window()->grab().save(path));
    std::printf("library window: %s\n", qPrintable(path));
    // The second book chosen from the keyboard.
    mainWindow()->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(mainWindow()->window()));
    mainWindow()->collectionView()->setFocus(Qt::TabFocusReason);
    // Sent to whatever widget now holds the focus, the list or one of its items.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    // Gives queued events 100 ms to run, so the grab shows the moved choice.
    QTest::qWait(100);
    const QString keyboardPath = QStringLiteral(LESORA_BUILD_DIR "/library-window-keyboard.png");
    ASSERT_TRUE(mainWindow()->window()->grab().save(keyboardPath));
    std::printf("library window, a book chosen from the keyboard: %s\n", qPrintable(keyboardPath));
    mainWindow()->actionEditButton();
    QTest::qWait(100);
    const QString editPath = QStringLiteral(LESORA_BUILD_DIR "/library-window-edit.png");
    ASSERT_TRUE(mainWindow()->window()->grab().save(editPath));
    std::printf("library window in edit mode: %s\n", qPrintable(editPath));
}
