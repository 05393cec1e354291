// The viewer from the keyboard alone: Tab reaches every control of the toolbar and of the popovers, the toolbar's
// commands have the keys of desktop PDF readers, Escape closes a popover, and the page view keeps its reading keys.
#include "model/Annotation.h"
#include "platform/ui/Popover.h"
#include "tests/support/AlertWatcher.h"
#include "tests/viewer/ViewerFixture.h"
#include "viewer/AltPDFView.h"
#include "viewer/BookViewerWindowController.h"
#include "viewer/ColorButton.h"
#include "viewer/ColorPanelViewController.h"
#include "viewer/ModPDFView.h"
#include "viewer/SearchViewController.h"
#include "windows/MainWindowWindowController.h"

#include "model/Book.h"
#include "model/Product.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <set>

// Keyboard tests of the viewer. They add a fourth product whose book is opened by the second
// engine.
class ViewerKeyboardTest : public ViewerFixture
{
protected:
    // Twelve pages whose page tree counts none: the second engine's view shows them.
    static constexpr qint32 weather = 104;
    // The weather product's edition, whose file the second-engine test writes from the catalogue
    // before opening.
    static constexpr qint32 weatherBook = 1041;

    // The nine-page book, shown in its active window with the keyboard in the page view.
    BookViewerWindowController* openActive() { return ViewerFixture::openActive(mathematics); }

    // The keys go to whichever widget holds focus. A failed ASSERT here returns only from press,
    // not from the calling test.
    static void press(const QKeySequence& keys)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keySequence(focus, keys);
    }

    // The widgets that Tab visits from the focused one, once round.
    static std::set<QWidget*> tabRound()
    {
        // The starting widget is never inserted, because the loop stops as soon as focus comes
        // back to it.
        std::set<QWidget*> visited;
        QWidget* start = QApplication::focusWidget();
        // The cap of 100 presses ends the loop even if the focus chain never returns to the start.
        for (int i = 0; i < 100; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (QApplication::focusWidget() == start)
                break;
            visited.insert(QApplication::focusWidget());
        }
        return visited;
    }
};

TEST_F(ViewerKeyboardTest, TabReachesEveryControlOfTheToolbarAndSpacePressesIt)
{
    signIn();
    BookViewerWindowController* viewer = openActive();
    ASSERT_NE(viewer, nullptr);
    const std::set<QWidget*> visited = tabRound();
    QStringList missed;
    // Every visible, enabled button or line edit in the toolbar must be among the widgets visited;
    // the names of any missed are collected.
    for (QWidget* control : viewer->navBar()->findChildren<QWidget*>()) {
        const bool acts = qobject_cast<QAbstractButton*>(control) || qobject_cast<QLineEdit*>(control);
        if (acts && control->isVisible() && control->isEnabled() && !visited.count(control))
            missed.append(control->objectName());
    }
    // Comparing the joined names with "" makes a failure print exactly which controls Tab skipped.
    EXPECT_EQ(missed.join(QLatin1Char(' ')).toStdString(), "");

    auto* zoomIn = viewer->window()->findChild<QToolButton*>("zoomInButton");
    zoomIn->setFocus(Qt::TabFocusReason);
    const double before = viewer->pdfView()->scaleFactor();
    // Space on the focused zoom-in button must act like a click and raise the scale factor.
    QTest::keyClick(zoomIn, Qt::Key_Space);
    EXPECT_GT(viewer->pdfView()->scaleFactor(), before);

    // The colour panel's swatches too, and Space chooses one.
    viewer->colorButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(viewer->colorButton(), Qt::Key_Space);
    ASSERT_TRUE(viewer->colorPopover()->isShown());
    // Tab from the popover's focus must visit exactly three other widgets before focus returns.
    const std::set<QWidget*> swatches = tabRound();
    EXPECT_EQ(swatches.size(), 3u);
    // Space on the focused swatch picks red and closes the popover.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_FALSE(viewer->colorPopover()->isShown());
    EXPECT_EQ(viewer->currentAnnotationColor(), AnnotationColorRed);

    // Return chooses as Space does, on the colour button and on a swatch.
    QTest::keyClick(viewer->colorButton(), Qt::Key_Return);
    ASSERT_TRUE(viewer->colorPopover()->isShown());
    auto* panel = qobject_cast<ColorPanelViewController*>(viewer->colorPopover()->contentViewController());
    ASSERT_NE(panel, nullptr);
    // One Tab from the popover's initial focus lands on the yellow swatch, which Return then
    // chooses.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), panel->yellowButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(viewer->colorPopover()->isShown());
    EXPECT_EQ(viewer->currentAnnotationColor(), AnnotationColorYellow);
}

TEST_F(ViewerKeyboardTest, TheToolbarsCommandsHaveTheKeysOfDesktopReadersInBothEngines)
{
    signIn();
    // In the chooser there is nothing for the keys to act on.
    BookViewerWindowController* chooser = openChooser(aurora);
    // The chooser window is activated so that the pressed keys reach it.
    chooser->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(chooser->window()));
    // Find, zoom in and Ctrl+End are pressed in the chooser. Passing means the chooser is still
    // visible afterwards.
    for (const QKeySequence& keys :
        { QKeySequence(QKeySequence::Find), QKeySequence(QKeySequence::ZoomIn), QKeySequence(Qt::CTRL | Qt::Key_End) })
        press(keys);
    EXPECT_TRUE(chooser->chooseLanguageView()->isVisible());
    chooser->performClose();

    BookViewerWindowController* viewer = openActive();
    ASSERT_NE(viewer, nullptr);
    ModPDFView* view = viewer->pdfView();
    struct Case {
        const char* keys;
        std::function<bool()> done;
    };
    double scale = 0;
    const auto zoomed = [&](bool in) {
        const bool changed = in ? view->scaleFactor() > scale : view->scaleFactor() < scale;
        scale = view->scaleFactor();
        return changed;
    };
    // The cases run in order and the page cases depend on it. Ctrl+End reaches 9 in the nine-page
    // book, Ctrl+PgUp goes back to 8, Ctrl+Home goes to 1, then Ctrl+PgDown goes to 2.
    const std::vector<Case> cases {
        { "Ctrl++", [&] { return zoomed(true); } },
        { "Ctrl+=", [&] { return zoomed(true); } },
        { "Ctrl+-", [&] { return zoomed(false); } },
        { "Ctrl+2", [&] { return view->displayMode() == platform::PageLayout::SinglePageContinuous; } },
        { "Ctrl+0", [&] { return view->displayMode() == platform::PageLayout::SinglePage; } },
        { "Ctrl+End", [&] { return viewer->currentPageNumber() == 9; } },
        { "Ctrl+PgUp", [&] { return viewer->currentPageNumber() == 8; } },
        { "Ctrl+Home", [&] { return viewer->currentPageNumber() == 1; } },
        { "Ctrl+PgDown", [&] { return viewer->currentPageNumber() == 2; } },
        { "Ctrl+F",
            [&] {
                return viewer->searchPopover()->isShown()
                    && QApplication::focusWidget()
                    == viewer->searchViewController()->findChild<QLineEdit*>("searchField");
            } },
    };
    scale = view->scaleFactor();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // Each key string is parsed from QKeySequence's portable text form.
        press(QKeySequence(QString::fromLatin1(c.keys)));
        EXPECT_TRUE(c.done());
    }
    // Ctrl+F, the last case, left the search popover open, so it is closed before the window.
    viewer->searchPopover()->close();
    viewer->performClose();

    // The second engine's view has its navigation and zoom on the same keys.
    // Its page tree counts no page: the page view finds no first page.
    QFile file(bookFile(weatherBook));
    // The book file is written from the catalogue and the edition marked downloaded, so opening
    // with false shows the book rather than a download.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(catalogueBook(weatherBook));
    file.close();
    productWithID(weather)->mostRecentlyUsedBook()->setDownloaded(true);
    // Collects the alerts raised while this book opens; their contents are not checked here.
    AlertWatcher alerts;
    mainWindow()->openProduct(productWithID(weather), false);
    BookViewerWindowController* alternative = viewerOf(weather);
    ASSERT_NE(alternative, nullptr);
    AltPDFView* engine = alternative->altView();
    ASSERT_NE(engine, nullptr);
    alternative->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(alternative->window()));
    // The second engine shows page 1 only after the event loop runs, so the test waits for it.
    ASSERT_TRUE(waitFor([&] { return alternative->currentPageNumber() == 1; }));
    // The page opens fitted to the window; the zoom keys step from the zoom before the key.
    double zoom = 0;
    const auto engineZoomed = [&](bool in) { return in ? engine->zoomFactor() > zoom : engine->zoomFactor() < zoom; };
    // Page indices here are zero-based: 11 is the twelfth and last page of this book.
    const std::vector<std::pair<const char*, std::function<bool()>>> alternativeCases {
        { "Ctrl+End", [&] { return engine->getCurrentPageIndex() == 11; } },
        { "Ctrl+Home", [&] { return engine->getCurrentPageIndex() == 0; } },
        { "Ctrl+PgDown", [&] { return engine->getCurrentPageIndex() == 1; } },
        { "Ctrl+PgUp", [&] { return engine->getCurrentPageIndex() == 0; } },
        { "Ctrl++", [&] { return engineZoomed(true); } },
        { "Ctrl+-", [&] { return engineZoomed(false); } },
        // No search in this view: the key opens nothing.
        { "Ctrl+F", [&] { return alternative->searchPopover() == nullptr; } },
    };
    for (const auto& [keys, done] : alternativeCases) {
        SCOPED_TRACE(keys);
        zoom = engine->zoomFactor();
        press(QKeySequence(QString::fromLatin1(keys)));
        EXPECT_TRUE(done());
    }
}

TEST_F(ViewerKeyboardTest, EscapeClosesEachPopoverWhereverItsKeyboardFocusIs)
{
    signIn();
    BookViewerWindowController* viewer = openActive();
    ASSERT_NE(viewer, nullptr);
    // A sticky note is added to the book so that its popover can be opened like the others.
    Annotation* note = Annotation::insertAnnotationOfType(AnnotationTypeStickyNote, viewer->book(), 1, 1);
    viewer->addAnnotation(note);
    // Each entry shows its popover through the viewer's own action and returns it, so the same
    // lambda can reopen it.
    const std::vector<std::pair<const char*, std::function<platform::Popover*()>>> popovers {
        { "outline",
            [&] {
                viewer->actionOutlineButton();
                return viewer->outlinePopover();
            } },
        { "bookmarks",
            [&] {
                viewer->actionBookmarksButton();
                return viewer->bookmarksPopover();
            } },
        { "search",
            [&] {
                viewer->actionSearchButton();
                return viewer->searchPopover();
            } },
        { "colour",
            [&] {
                viewer->actionColorButton();
                return viewer->colorPopover();
            } },
        { "sticky note",
            [&] {
                viewer->openStickyNotePopover(note, QPointF(200, 200));
                return viewer->stickyNotePopover();
            } },
    };
    for (const auto& [name, show] : popovers) {
        SCOPED_TRACE(name);
        platform::Popover* popover = show();
        ASSERT_TRUE(popover && popover->isShown());
        QList<QWidget*> focusable;
        // Only visible widgets with TabFocus in their focus policy are tried, since those are the
        // ones the keyboard can reach.
        for (QWidget* widget : popover->contentViewController()->findChildren<QWidget*>())
            if (widget->isVisible() && widget->focusPolicy() & Qt::TabFocus)
                focusable.append(widget);
        ASSERT_FALSE(focusable.isEmpty());
        for (QWidget* widget : focusable) {
            SCOPED_TRACE(widget->objectName().toStdString());
            // Escape on the previous widget closed the popover, so it is shown again before the
            // next widget is focused.
            if (!popover->isShown())
                show();
            widget->setFocus(Qt::TabFocusReason);
            QTest::keyClick(widget, Qt::Key_Escape);
            // Escape must close the popover from every focusable widget, whichever one holds
            // focus.
            EXPECT_FALSE(popover->isShown());
        }
    }
}

TEST_F(ViewerKeyboardTest, NoShortcutTakesAKeyThePageViewReadsWith)
{
    signIn();
    // openBook is enough here because only the window's shortcuts are inspected, not focus.
    BookViewerWindowController* viewer = openBook(mathematics);
    ASSERT_NE(viewer, nullptr);
    QList<QKeySequence> bound;
    // Every shortcut of every QAction in the window is gathered, including alternative ones.
    for (const QAction* action : viewer->window()->findChildren<QAction*>())
        bound += action->shortcuts();
    ASSERT_FALSE(bound.isEmpty());
    // Each unmodified key the page view reads with must be absent from the shortcuts; a failure
    // names the key.
    for (const Qt::Key key : { Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Space, Qt::Key_PageUp,
             Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End, Qt::Key_Backspace, Qt::Key_Delete })
        EXPECT_FALSE(bound.contains(QKeySequence(key))) << QKeySequence(key).toString().toStdString();
}
