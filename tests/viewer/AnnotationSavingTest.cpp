// Annotation work reaches the store file shortly after each action while the viewer stays the active window,
// as the bytes of the file show; a drag and a burst of actions are one save each.
#include "app/AppDelegate.h"
#include "model/Annotation.h"
#include "platform/store/ObjectContext.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Popover.h"
#include "tests/support/AlertWatcher.h"
#include "tests/support/StoreFile.h"
#include "tests/viewer/AnnotationFixture.h"
#include "viewer/BookViewerWindowController.h"
#include "viewer/ColorButton.h"
#include "viewer/ColorPanelViewController.h"
#include "viewer/ModPDFView.h"
#include "viewer/ToolMode.h"
#include "windows/MainWindowWindowController.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <functional>

class AnnotationSavingTest : public AnnotationFixture
{
protected:
    void openActiveViewer()
    {
        openOffsetPage();
        viewer->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(viewer->window()));
    }

    QStringList fileLines() const
    {
        QStringList lines = store_file::annotationLines(home.storeFile());
        lines.sort();
        return lines;
    }

    quint32 saves() const { return store_file::changeCounter(home.storeFile()); }

    // Every change is in the file: the file holds exactly the annotations the viewer holds.
    bool fileHoldsEverything() const
    {
        return !delegate->managedObjectContext()->hasChanges() && fileLines() == heldAnnotationLines();
    }

    bool fileHoldsNoteText(const QString& text) const
    {
        return fileLines().join(u'\n').contains(QString::fromLatin1(QUrl::toPercentEncoding(text)));
    }

    Annotation* lastOfType(qint32 type) const
    {
        for (auto it = onPage().rbegin(); it != onPage().rend(); ++it)
            if ((*it)->type() == type)
                return *it;
        return nullptr;
    }

    // Mouse events as the window system delivers them, which tell the application which buttons are down.
    QWindow* viewerWindow() const { return viewer->window()->windowHandle(); }
    // Makes the window the active one, and lets what its activation set off run: the window system's
    // activations arrive one event after another, and a window that another has taken over from looks again
    // a moment later (offscreen, a popover's activation can come after the popover has closed). A press must
    // not fall in between.
    static void waitUntilActive(QWidget* window)
    {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QCoreApplication::processEvents();
    }
    QPoint inWindow(QPointF pagePoint) const
    {
        return view->viewport()->mapTo(viewer->window(), at(pagePoint).toPoint());
    }
};

TEST_F(AnnotationSavingTest, EachFinishedActionReachesTheFileWhileTheViewerStaysActive)
{
    ASSERT_NO_FATAL_FAILURE(openActiveViewer());
    const struct {
        const char* name;
        std::function<void()> act;
    } actions[] = {
        { "a rectangle drawn",
            [&] {
                viewer->rectangleButton()->click();
                dragFromTo(QPointF(100, 100), QPointF(180, 160));
            } },
        { "an ellipse drawn leftwards and down",
            [&] {
                viewer->ellipseButton()->click();
                dragFromTo(QPointF(250, 300), QPointF(200, 240));
            } },
        { "a note placed and written",
            [&] {
                viewer->stickyButton()->click();
                click(QPointF(350, 450));
                QTest::keyClicks(noteText(), QStringLiteral("Husk side 4"));
                clickBesideNote();
            } },
        { "a shape moved", [&] { dragFromTo(QPointF(140, 130), QPointF(300, 150)); } },
        { "a shape resized by its handle",
            [&] {
                const Annotation* shape = viewer->selectedAnnotation();
                const QPointF corner(shape->point2x(), shape->point2y());
                dragFromTo(corner, corner + QPointF(30, 20));
            } },
        { "a colour chosen",
            [&] {
                viewer->colorButton()->click();
                colorPanel()->greenButton()->click();
            } },
        { "a shape deleted", [&] { QTest::keyClick(view, Qt::Key_Delete); } },
        { "a note written again and closed",
            [&] {
                const Annotation* note = lastOfType(AnnotationTypeStickyNote);
                click(QPointF(note->point1x() + 11, note->point1y() + 11));
                QTest::keyClick(noteText(), Qt::Key_End, Qt::ControlModifier);
                QTest::keyClicks(noteText(), QStringLiteral(", og side 5 på nynorsk"));
                viewer->stickyNotePopover()->close();
            } },
    };
    for (const auto& action : actions) {
        SCOPED_TRACE(action.name);
        const quint32 before = saves();
        action.act();
        ASSERT_EQ(viewer->stickyNotePopover(), nullptr);
        // Nothing is written while the action runs; shortly after, everything is.
        EXPECT_EQ(saves(), before);
        EXPECT_TRUE(QTest::qWaitFor([&] { return fileHoldsEverything(); }, 10000))
            << fileLines().join(u'\n').toStdString();
    }
    ASSERT_EQ(onPage().size(), 2u);
    EXPECT_EQ(lastOfType(AnnotationTypeStickyNote)->text(), QStringLiteral("Husk side 4, og side 5 på nynorsk"));
    EXPECT_EQ(lastOfType(AnnotationTypeEllipse)->color(), AnnotationColorBlue);

    // While a note is being typed, a pause saves what is written so far; the note stays open.
    const Annotation* note = lastOfType(AnnotationTypeStickyNote);
    click(QPointF(note->point1x() + 11, note->point1y() + 11));
    QTest::keyClick(noteText(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(noteText(), QStringLiteral(" og 6"));
    EXPECT_FALSE(fileHoldsNoteText(QStringLiteral(" og 6")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return fileHoldsNoteText(QStringLiteral(" og 6")); }, 10000));
    EXPECT_NE(viewer->stickyNotePopover(), nullptr);
    EXPECT_TRUE(fileHoldsEverything());
    clickBesideNote();

    // All of it without the window letting go, the one other moment it saves.
    EXPECT_EQ(QApplication::activeWindow(), viewer->window());
}

TEST_F(AnnotationSavingTest, ADragAndABurstOfActionsAreOneSaveEach)
{
    ASSERT_NO_FATAL_FAILURE(openActiveViewer());
    Annotation* shape = addAnnotation(AnnotationTypeRectangle, QRectF(100, 100, 60, 40));
    for (int i = 0; i < 5; ++i)
        addAnnotation(AnnotationTypeEllipse, QRectF(250, 100 + 60 * i, 40, 40));
    delegate->saveData();
    quint32 before = saves();

    // A colour chosen just before a long drag: its save falls due while the button is held, and waits for the
    // release, so that no half-made move is written.
    click(QPointF(130, 120));
    viewer->colorButton()->click();
    ASSERT_NO_FATAL_FAILURE(waitUntilActive(viewer->colorPopover()->window()));
    colorPanel()->redButton()->click();
    ASSERT_NO_FATAL_FAILURE(waitUntilActive(viewer->window()));
    QTest::mousePress(viewerWindow(), Qt::LeftButton, {}, inWindow(QPointF(130, 120)));
    for (int step = 1; step <= 4; ++step) {
        QTest::mouseMove(viewerWindow(), inWindow(QPointF(130 + 20 * step, 120 + 10 * step)));
        QTest::qWait(400);
    }
    EXPECT_EQ(saves(), before);
    QTest::mouseRelease(viewerWindow(), Qt::LeftButton, {}, inWindow(QPointF(210, 160)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return fileHoldsEverything(); }, 10000));
    QTest::qWait(1500);
    EXPECT_EQ(saves(), before + 1);
    EXPECT_FLOAT_EQ(shape->point1x(), 180);
    EXPECT_EQ(shape->color(), AnnotationColorRed);

    // A burst: colours chosen one after another, and the shape deleted.
    before = saves();
    for (ColorButton* swatch :
        { colorPanel()->yellowButton(), colorPanel()->greenButton(), colorPanel()->blueButton() }) {
        viewer->colorButton()->click();
        swatch->click();
    }
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_TRUE(shape->isDeleted());
    EXPECT_TRUE(QTest::qWaitFor([&] { return fileHoldsEverything(); }, 10000));
    QTest::qWait(1500);
    EXPECT_EQ(saves(), before + 1);

    // Actions that never pause are still saved while they go on: a burst is no reason to wait for ever.
    before = saves();
    Annotation* ellipse = onPage().front();
    viewer->selectAnnotation(ellipse);
    const qint32 colours[] = { AnnotationColorRed, AnnotationColorGreen };
    for (int i = 0; i < 30 && saves() == before; ++i) {
        viewer->colorButton()->click();
        viewer->colorPanelViewControllerDidSelectAnnotationColor(colorPanel(), colours[i % 2]);
        QTest::qWait(100);
    }
    EXPECT_GT(saves(), before);
}

// The offscreen platform and a desktop need not tell a window the same things when a popover of its own
// closes. Whatever they send, the moment after a note closes is the same: the window is still the active one
// with the note selected, and the note is in the file through one save. This test also runs on an X server.
TEST_F(AnnotationSavingTest, AfterANoteClosesTheWindowKeepsItsStateAndTheFileHasTheNote)
{
    ASSERT_NO_FATAL_FAILURE(openActiveViewer());
    QWidget* window = viewer->window();
    const quint32 before = saves();
    QTest::mouseClick(viewer->stickyButton(), Qt::LeftButton);
    click(QPointF(300, 300));
    Annotation* note = viewer->selectedAnnotation();
    ASSERT_NE(note, nullptr);
    ASSERT_NE(noteText(), nullptr);
    QTest::keyClicks(noteText(), QStringLiteral("Les høyt"));
    // A click on the page beside the note, as the window system delivers it.
    const QPoint beside = view->viewport()->mapTo(window, at(QPointF(100, 500)).toPoint());
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, beside);
    ASSERT_EQ(viewer->stickyNotePopover(), nullptr);

    EXPECT_TRUE(QTest::qWaitFor([&] { return fileHoldsNoteText(QStringLiteral("Les høyt")); }, 10000));
    EXPECT_TRUE(fileHoldsEverything());
    EXPECT_EQ(saves(), before + 1);
    EXPECT_EQ(QApplication::activeWindow(), window);
    EXPECT_EQ(viewer->selectedAnnotation(), note);
    EXPECT_EQ(viewer->currentToolMode(), ToolModeNone);
    EXPECT_EQ(note->text(), QStringLiteral("Les høyt"));
}

// The issue of a lost release: a drag of a shape that an alert interrupts, whose release goes to the alert. Once
// the button is up, as the window system tells, the save of what follows goes ahead, whether the viewer had
// the keyboard (and lost it to the alert) or not.
TEST_F(AnnotationSavingTest, ADragWhoseReleaseWentToAnAlertHoldsNoSave)
{
    ASSERT_NO_FATAL_FAILURE(openActiveViewer());
    for (bool viewerActive : { true, false }) {
        SCOPED_TRACE(viewerActive ? "the viewer active" : "another window active");
        Annotation* shape = addAnnotation(AnnotationTypeRectangle, QRectF(100, 100, 60, 40));
        delegate->saveData();
        ASSERT_NO_FATAL_FAILURE(waitUntilActive(viewerActive ? viewer->window() : mainWindow()->window()));

        QTest::mousePress(viewerWindow(), Qt::LeftButton, {}, inWindow(QPointF(130, 120)));
        QTest::mouseMove(viewerWindow(), inWindow(QPointF(150, 130)));
        ASSERT_EQ(viewer->selectedAnnotation(), shape);
        EXPECT_TRUE(view->gestureUnderWay());
        AlertWatcher alerts;
        alerts.whileShown([] {
            QTest::mouseRelease(QApplication::activeModalWidget()->windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
        });
        platform::Alert::run(
            QStringLiteral("Det oppstod en feil."), QString(), { QStringLiteral("OK") }, viewer->window());
        ASSERT_EQ(alerts.count(), 1);
        EXPECT_FALSE(view->gestureUnderWay());

        // Deleted without a click on the page, which would begin a new gesture. (The window, left for a moment
        // with no active window offscreen, may have dropped the selection meanwhile.)
        ASSERT_NO_FATAL_FAILURE(waitUntilActive(viewer->window()));
        viewer->selectAnnotation(shape);
        QTest::keyClick(view, Qt::Key_Delete);
        EXPECT_TRUE(shape->isDeleted());
        EXPECT_TRUE(QTest::qWaitFor([&] { return fileHoldsEverything(); }, 10000))
            << fileLines().join(u'\n').toStdString();
    }
}

// Selecting text changes no annotation: a save falls due while its button is down, and is written.
TEST_F(AnnotationSavingTest, ADragThatSelectsTextHoldsNoSave)
{
    ASSERT_NO_FATAL_FAILURE(openActiveViewer());
    Annotation* shape = addAnnotation(AnnotationTypeRectangle, QRectF(300, 400, 60, 40));
    delegate->saveData();
    QTest::mousePress(viewerWindow(), Qt::LeftButton, {}, inWindow(QPointF(60, 500)));
    QTest::mouseMove(viewerWindow(), inWindow(QPointF(200, 480)));
    EXPECT_FALSE(view->gestureUnderWay());
    viewer->selectAnnotation(shape);
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fileHoldsEverything(); }, 10000)) << fileLines().join(u'\n').toStdString();
    EXPECT_TRUE(QGuiApplication::mouseButtons().testFlag(Qt::LeftButton));
    QTest::mouseRelease(viewerWindow(), Qt::LeftButton, {}, inWindow(QPointF(200, 480)));
}

// A button held down for good (a release the window system never told of) holds a save only for a while.
TEST_F(AnnotationSavingTest, AButtonHeldDownHoldsASaveOnlyForAWhile)
{
    ASSERT_NO_FATAL_FAILURE(openActiveViewer());
    Annotation* shape = addAnnotation(AnnotationTypeRectangle, QRectF(100, 100, 60, 40));
    delegate->saveData();
    QTest::mousePress(viewerWindow(), Qt::LeftButton, {}, inWindow(QPointF(130, 120)));
    QTest::mouseMove(viewerWindow(), inWindow(QPointF(140, 125)));
    // Chosen as the colour panel chooses it, without the popover, which would take the keyboard from the view.
    viewer->colorPanelViewControllerDidSelectAnnotationColor(colorPanel(), AnnotationColorRed);
    EXPECT_EQ(shape->color(), AnnotationColorRed);
    EXPECT_TRUE(view->gestureUnderWay());
    EXPECT_TRUE(QTest::qWaitFor([&] { return fileHoldsEverything(); }, 15000)) << fileLines().join(u'\n').toStdString();
    EXPECT_TRUE(view->gestureUnderWay());
    QTest::mouseRelease(viewerWindow(), Qt::LeftButton, {}, inWindow(QPointF(140, 125)));
}
