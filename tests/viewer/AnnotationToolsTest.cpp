/*
 * Exercises the book viewer's annotation tools end to end through AnnotationFixture: the tool
 * buttons and modes, the colour popover, deleting with and without a confirmation alert,
 * sticky-note popovers, the per-page annotation lists, saving when the window is left or closed,
 * and reloading after a restart. Most tests call openOffsetPage first. They then drive the viewer
 * through its public methods or through simulated clicks, drags and key presses. Results are read
 * back from the annotation objects, from the page list onPage and from the object context's change
 * flag. AlertWatcher captures each question the viewer asks and answers it with a scripted button
 * label, so the delete paths run without a person.
 */
#include "app/AppDelegate.h"
#include "app/Common.h"
#include "model/Annotation.h"
#include "model/Book.h"
#include "model/EntityDescriptionWithEmptyStrings.h"
#include "model/Product.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/store/ObjectContext.h"
#include "platform/ui/AlphaValue.h"
#include "platform/ui/Popover.h"
#include "tests/support/AlertWatcher.h"
#include "tests/viewer/AnnotationFixture.h"
#include "tools/standin/SampleLibrary.h"
#include "viewer/BookViewerWindowController.h"
#include "viewer/ColorButton.h"
#include "viewer/ColorPanelViewController.h"
#include "viewer/ModPDFView.h"
#include "viewer/StickyNoteViewController.h"
#include "viewer/ToolMode.h"
#include "windows/MainWindowWindowController.h"

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

// Helpers shared by the tests below. Each one reads the viewer, view or delegate members, so it
// can only be used once openOffsetPage or openBook has assigned viewer.
class AnnotationToolsTest : public AnnotationFixture
{
protected:
    // Returns the alpha of the ellipse, rectangle and sticky-note buttons in that order, so a
    // whole fade pattern compares in one EXPECT_EQ; the active tool's button reads 0.4 and the
    // others 1.
    std::vector<double> toolAlphas() const
    {
        return { platform::alphaValue(viewer->ellipseButton()), platform::alphaValue(viewer->rectangleButton()),
            platform::alphaValue(viewer->stickyButton()) };
    }

    // Opens the note's popover as a click on it does.
    void openNote(Annotation* note)
    {
        // Selecting comes first because later steps such as deleteSelectedAnnotation act on the
        // selection, not on the note whose popover is open.
        viewer->selectAnnotation(note);
        viewer->openStickyNotePopover(note, QPointF(300, 300));
    }

    // True while the object context holds unsaved edits; the tests use it to tell whether an
    // action saved the store.
    bool storeHasChanges() const { return delegate->managedObjectContext()->hasChanges(); }
};

// Each pair is a tool mode and the annotation type it must map to. Modes 1, 2 and 3 give types 2,
// 3 and 5. Mode 0, mode 4, the negative -1 and the largest qint32 all give 0, so a mode outside
// the tools creates nothing.
TEST(ToolModes, EachToolCreatesItsTypeAndNothingElseCreatesAny)
{
    const std::pair<qint32, qint32> cases[]
        = { { 0, 0 }, { 1, 2 }, { 2, 3 }, { 3, 5 }, { 4, 0 }, { -1, 0 }, { 2147483647, 0 } };
    for (auto [mode, type] : cases)
        EXPECT_EQ(AnnotationTypeFromToolMode(mode), type) << mode;
}

TEST_F(AnnotationToolsTest, ToolButtonsSwitchToolsOnAndOffAndFadeTheActiveOne)
{
    // ASSERT_NO_FATAL_FAILURE stops the test here if the helper's own assertions failed, since
    // every later step needs the opened page.
    ASSERT_NO_FATAL_FAILURE(openOffsetPage());
    EXPECT_TRUE(viewer->ellipseButton()->isVisible());
    EXPECT_EQ(toolAlphas(), std::vector<double>({ 1, 1, 1 }));
    // Each press gives the button clicked, the mode expected afterwards and the expected alphas.
    // Pressing the active tool's button again turns the tool off (ToolModeNone), while pressing
    // another tool's button switches straight to that tool.
    const struct {
        QToolButton* button;
        qint32 mode;
        std::vector<double> alphas;
    } presses[] = {
        { viewer->ellipseButton(), ToolModeEllipse, { 0.4, 1, 1 } },
        { viewer->ellipseButton(), ToolModeNone, { 1, 1, 1 } },
        { viewer->ellipseButton(), ToolModeEllipse, { 0.4, 1, 1 } },
        { viewer->rectangleButton(), ToolModeRectangle, { 1, 0.4, 1 } },
        { viewer->stickyButton(), ToolModeStickyNote, { 1, 1, 0.4 } },
        { viewer->stickyButton(), ToolModeNone, { 1, 1, 1 } },
    };
    for (const auto& press : presses) {
        press.button->click();
        EXPECT_EQ(viewer->currentToolMode(), press.mode);
        EXPECT_EQ(toolAlphas(), press.alphas);
        // Clicking a tool hands keyboard focus back to the PDF view; the check only applies while
        // the viewer window is active.
        EXPECT_TRUE(view->hasFocus() || !viewer->window()->isActiveWindow());
    }

    // Any setting, the one in force too, clears the selection; a mode that is no tool fades no button.
    Annotation* shape = addAnnotation(AnnotationTypeRectangle, QRectF(100, 100, 50, 50));
    viewer->selectAnnotation(shape);
    viewer->setCurrentToolMode(ToolModeNone);
    EXPECT_EQ(viewer->selectedAnnotation(), nullptr);
    // 7 is accepted and kept as it is, so currentToolMode reports it back unchanged.
    viewer->setCurrentToolMode(7);
    EXPECT_EQ(viewer->currentToolMode(), 7);
    EXPECT_EQ(toolAlphas(), std::vector<double>({ 1, 1, 1 }));
}

TEST_F(AnnotationToolsTest, ColoursGoToNewAnnotationsAndToTheSelectedOne)
{
    ASSERT_NO_FATAL_FAILURE(openOffsetPage());
    ColorButton* button = viewer->colorButton();
    EXPECT_TRUE(button->isVisible());
    // The toolbar's colour button draws its swatch with an inset of 10, while the panel's swatch
    // buttons below use 0.
    EXPECT_EQ(button->customInset(), 10.0);
    // A fresh viewer starts with blue for new annotations.
    EXPECT_EQ(viewer->currentAnnotationColor(), AnnotationColorBlue);
    EXPECT_EQ(button->currentColor(), NSColorFromAnnotationColor(AnnotationColorBlue));
    ColorPanelViewController* panel = colorPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->redButton()->currentColor(), NSColorFromAnnotationColor(AnnotationColorRed));
    EXPECT_EQ(panel->yellowButton()->currentColor(), NSColorFromAnnotationColor(AnnotationColorYellow));
    EXPECT_EQ(panel->greenButton()->currentColor(), NSColorFromAnnotationColor(AnnotationColorGreen));
    EXPECT_EQ(panel->blueButton()->currentColor(), NSColorFromAnnotationColor(AnnotationColorBlue));
    EXPECT_EQ(panel->blueButton()->customInset(), 0.0);

    // Nothing selected: only the colour of new annotations changes.
    Annotation* shape = addAnnotation(AnnotationTypeRectangle, QRectF(100, 100, 50, 50), AnnotationColorRed);
    // A tool is switched on first to show that opening the colour popover leaves the tool in
    // force.
    viewer->setCurrentToolMode(ToolModeEllipse);
    button->click();
    ASSERT_TRUE(viewer->colorPopover()->isShown());
    EXPECT_EQ(viewer->currentToolMode(), ToolModeEllipse);
    panel->greenButton()->click();
    // Picking a swatch closes the popover by itself.
    EXPECT_FALSE(viewer->colorPopover()->isShown());
    EXPECT_EQ(viewer->currentAnnotationColor(), AnnotationColorGreen);
    EXPECT_EQ(button->currentColor(), NSColorFromAnnotationColor(AnnotationColorGreen));
    EXPECT_EQ(shape->color(), AnnotationColorRed);
    // The unselected red shape was not touched, so its stamp stays 0; later a recoloured one must
    // show a positive stamp.
    EXPECT_EQ(shape->updatedUtc(), 0);
    // The ellipse tool is still on, so this drag creates a new annotation, appended last to the
    // page list in the colour just picked.
    dragFromTo(QPointF(200, 200), QPointF(260, 260));
    EXPECT_EQ(onPage().back()->color(), AnnotationColorGreen);

    // Selected: the button shows its colour; choosing one recolours and stamps it.
    click(QPointF(120, 120));
    ASSERT_EQ(viewer->selectedAnnotation(), shape);
    EXPECT_EQ(button->currentColor(), NSColorFromAnnotationColor(AnnotationColorRed));
    button->click();
    panel->yellowButton()->click();
    EXPECT_EQ(shape->color(), AnnotationColorYellow);
    EXPECT_GT(shape->updatedUtc(), 0);
    // Recolouring a selection also sets the colour for new annotations.
    EXPECT_EQ(viewer->currentAnnotationColor(), AnnotationColorYellow);
    EXPECT_FALSE(viewer->colorPopover()->isShown());

    // A colour code outside the table shows as a clear swatch.
    Annotation* odd = addAnnotation(AnnotationTypeEllipse, QRectF(300, 300, 40, 40), 9);
    viewer->selectAnnotation(odd);
    EXPECT_EQ(button->currentColor().alpha(), 0);
    viewer->clearAnnotationSelection();
    // With nothing selected the button shows the colour for new annotations again, yellow since
    // the last pick.
    EXPECT_EQ(button->currentColor(), NSColorFromAnnotationColor(AnnotationColorYellow));
}

TEST_F(AnnotationToolsTest, OnlyANoteWithTextIsDeletedAfterAskingAndAvbrytKeepsEverything)
{
    ASSERT_NO_FATAL_FAILURE(openOffsetPage());
    const QString question = QStringLiteral("Sikker på at du vil slette notatet?\nHandlingen kan ikke angres.");
    // Each row gives the annotation type, its text, the button label the alert is answered with,
    // whether an alert must appear and whether the annotation ends up deleted. Only a sticky note
    // with non-empty text asks.
    const struct {
        const char* name;
        qint32 type;
        QString text;
        QString answer;
        bool asks;
        bool deleted;
    } cases[] = {
        { "ellipse", AnnotationTypeEllipse, QString(""), QString(), false, true },
        { "rectangle", AnnotationTypeRectangle, QString(""), QString(), false, true },
        { "empty note", AnnotationTypeStickyNote, QString(""), QString(), false, true },
        { "note with text, Avbryt", AnnotationTypeStickyNote, QStringLiteral("Husk"), QStringLiteral("Avbryt"), true,
            false },
        { "note with text, Slett", AnnotationTypeStickyNote, QStringLiteral("Husk"), QStringLiteral("Slett"), true,
            true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Annotation* annotation = addAnnotation(c.type, QRectF(100, 100, 40, 40));
        annotation->setText(c.text);
        platform::Error error;
        // Saving before each delete leaves the store clean, so storeHasChanges afterwards reflects
        // only the delete, and a kept annotation must leave the store clean.
        ASSERT_TRUE(delegate->managedObjectContext()->save(&error));
        // Declared inside the loop so each case counts only its own alerts.
        AlertWatcher alerts;
        alerts.answerWith(c.answer);
        // The question must not count as the window handing over: the tool, the selection and the store stay.
        viewer->selectAnnotation(annotation);
        viewer->deleteSelectedAnnotation();
        ASSERT_EQ(alerts.count(), c.asks ? 1 : 0);
        if (c.asks) {
            EXPECT_EQ(alerts.texts().front(), question);
            EXPECT_EQ(alerts.buttons().front(), QStringList({ "Slett", "Avbryt" }));
        }
        const auto& annotations = onPage();
        // Deleted means gone from the page list, marked deleted in the store and no longer
        // selected; a kept annotation stays selected.
        EXPECT_EQ(std::find(annotations.begin(), annotations.end(), annotation) == annotations.end(), c.deleted);
        EXPECT_EQ(annotation->isDeleted(), c.deleted);
        EXPECT_EQ(viewer->selectedAnnotation(), c.deleted ? nullptr : annotation);
        EXPECT_EQ(storeHasChanges(), c.deleted);
    }

    // With a tool on nothing is deleted.
    Annotation* shape = addAnnotation(AnnotationTypeRectangle, QRectF(100, 100, 40, 40));
    // The mode is set before selecting because setting any mode clears the selection, and the
    // delete would then run with nothing selected.
    viewer->setCurrentToolMode(ToolModeRectangle);
    viewer->selectAnnotation(shape);
    viewer->deleteSelectedAnnotation();
    EXPECT_FALSE(shape->isDeleted());
    // Without a selection neither.
    viewer->setCurrentToolMode(ToolModeNone);
    viewer->deleteSelectedAnnotation();
    EXPECT_FALSE(shape->isDeleted());
}

TEST_F(AnnotationToolsTest, TheNotePopoverWritesTheTextBackOnlyWhenItChanged)
{
    ASSERT_NO_FATAL_FAILURE(openOffsetPage());
    Annotation* note = addAnnotation(AnnotationTypeStickyNote, QRectF(200, 200, 22, 22), AnnotationColorYellow);
    // Text that looks like HTML checks that viewing and closing the popover leaves it exactly as
    // stored.
    note->setText(QStringLiteral("<b>Husk</b> &amp; <i>les</i>"));
    Annotation* other = addAnnotation(AnnotationTypeStickyNote, QRectF(300, 300, 22, 22));

    openNote(note);
    ASSERT_NE(noteText(), nullptr);
    // Markup is text like any other.
    EXPECT_EQ(noteText()->toPlainText(), QStringLiteral("<b>Husk</b> &amp; <i>les</i>"));
    // The note popover's content is 200 by 150.
    EXPECT_EQ(viewer->stickyNotePopover()->contentViewController()->size(), QSize(200, 150));
    // One note open at a time.
    StickyNoteViewController* open = viewer->stickyNotePopoverViewContoller();
    viewer->openStickyNotePopover(other, QPointF(10, 10));
    EXPECT_EQ(viewer->stickyNotePopoverViewContoller(), open);
    viewer->stickyNotePopover()->close();
    // Closing the popover drops the viewer's reference to it.
    EXPECT_EQ(viewer->stickyNotePopover(), nullptr);
    // Closing without an edit writes nothing back: the stamp stays 0 and the text is unchanged.
    EXPECT_EQ(note->updatedUtc(), 0);
    EXPECT_EQ(note->text(), QStringLiteral("<b>Husk</b> &amp; <i>les</i>"));

    openNote(note);
    // Selecting all makes the typed text replace the old text instead of being inserted into it.
    noteText()->selectAll();
    QTest::keyClicks(noteText(), QStringLiteral("<p>Kjøp melk</p>"));
    viewer->stickyNotePopover()->close();
    // The new text is written back on close and the note is stamped.
    EXPECT_EQ(note->text(), QStringLiteral("<p>Kjøp melk</p>"));
    EXPECT_GT(note->updatedUtc(), 0);

    // Only notes have a text to open; the other one opens once the first has closed.
    Annotation* shape = addAnnotation(AnnotationTypeEllipse, QRectF(100, 100, 40, 40));
    // Neither an ellipse nor a null annotation opens a popover, and the controller's factory
    // returns null for an annotation that is not a note.
    viewer->openStickyNotePopover(shape, QPointF(10, 10));
    viewer->openStickyNotePopover(nullptr, QPointF(10, 10));
    EXPECT_EQ(viewer->stickyNotePopover(), nullptr);
    EXPECT_EQ(StickyNoteViewController::create(shape), nullptr);
    openNote(other);
    ASSERT_NE(noteText(), nullptr);
    EXPECT_TRUE(noteText()->toPlainText().isEmpty());
}

TEST_F(AnnotationToolsTest, ANoteDeletedWhileItsPopoverIsOpenClosesThePopoverAndTakesNoText)
{
    ASSERT_NO_FATAL_FAILURE(openOffsetPage());
    // What is typed into the open note counts as its text: deleting it asks.
    Annotation* written = addAnnotation(AnnotationTypeStickyNote, QRectF(100, 100, 22, 22));
    openNote(written);
    QTest::keyClicks(noteText(), QStringLiteral("Husk"));
    {
        // The braces limit the watcher's scope so later deletes in this test are not answered with
        // Avbryt.
        AlertWatcher alerts;
        alerts.answerWith(QStringLiteral("Avbryt"));
        viewer->deleteSelectedAnnotation();
        EXPECT_EQ(alerts.count(), 1);
    }
    EXPECT_FALSE(written->isDeleted());
    // Cancelling still left the typed text written into the note.
    EXPECT_EQ(written->text(), QStringLiteral("Husk"));

    // An empty note goes at once, and its popover with it.
    Annotation* note = addAnnotation(AnnotationTypeStickyNote, QRectF(200, 200, 22, 22));
    openNote(note);
    viewer->deleteSelectedAnnotation();
    EXPECT_TRUE(note->isDeleted());
    EXPECT_EQ(viewer->stickyNotePopover(), nullptr);
    // Typed into a note that was just deleted by another way: the text goes nowhere.
    Annotation* second = addAnnotation(AnnotationTypeStickyNote, QRectF(300, 300, 22, 22));
    openNote(second);
    QTest::keyClicks(noteText(), QStringLiteral("y"));
    // Removing the note from the view and deleting the object directly bypasses
    // deleteSelectedAnnotation, so the popover stays open on a deleted note.
    viewer->removeAnnotation(second);
    Annotation::deleteAnnotation(second);
    // Closing the popover now must not write the typed "y" into the deleted note.
    viewer->stickyNotePopover()->close();
    EXPECT_TRUE(second->text().isEmpty());
    // Runs the deferred deletions queued so far before the fixture tears down.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(AnnotationToolsTest, ThePerPageStoreKeepsCreationOrderAndKnowsPagesWithoutAnnotations)
{
    // signIn instead of openOffsetPage, so that annotations can be stored before the book is
    // opened.
    signIn();
    // Two annotations stored earlier, the later one first in the store.
    const auto stored = [this](qint64 created, qint32 color) {
        auto* annotation = insertNewObjectWithEmptyStrings<Annotation>(delegate->managedObjectContext());
        annotation->setOwner(productWithID(mountain)->owner());
        annotation->setParentBookID(1011);
        annotation->setPageNumber(4);
        annotation->setType(AnnotationTypeRectangle);
        annotation->setColor(color);
        annotation->setCreatedUtc(created);
        annotation->setPoint1x(100);
        annotation->setPoint1y(100);
        annotation->setPoint2x(200);
        annotation->setPoint2y(200);
        return annotation;
    };
    // They are inserted later-first, so the order checked below can only come from createdUtc.
    Annotation* later = stored(2000, AnnotationColorGreen);
    Annotation* earlier = stored(1000, AnnotationColorRed);
    viewer = openBook(mountain);
    ASSERT_NE(viewer, nullptr);
    view = viewer->pdfView();
    // The page's list is ordered by creation time, 1000 before 2000, not by the order of
    // insertion.
    EXPECT_EQ(onPage(), std::vector<Annotation*>({ earlier, later }));
    // Index 0 never had annotations, so it has no list at all rather than an empty one.
    EXPECT_EQ(viewer->annotationsOnPage(0), nullptr);
    // A key is the page number written in decimal, negative numbers included.
    EXPECT_EQ(BookViewerWindowController::keyForAnnotationsOnPageNumber(7), QString("7"));
    EXPECT_EQ(BookViewerWindowController::keyForAnnotationsOnPageNumber(-3), QString("-3"));

    waitPast(450);
    viewer->gotoPageNumber(4);
    view->setScaleFactor(1.0);
    viewer->setCurrentToolMode(ToolModeEllipse);
    dragFromTo(QPointF(300, 300), QPointF(350, 350));
    // The ellipse drawn on that page comes after both stored annotations.
    ASSERT_EQ(onPage().size(), 3u);
    EXPECT_EQ(onPage()[0], earlier);
    EXPECT_EQ(onPage()[1], later);

    // The loop runs over a copy because each delete removes the annotation from the live page
    // list, which would otherwise change under the loop.
    for (Annotation* annotation : std::vector<Annotation*>(onPage())) {
        viewer->selectAnnotation(annotation);
        viewer->deleteSelectedAnnotation();
    }
    // Once its last annotation is gone the page keeps an empty list, not null, unlike a page that
    // never had one.
    ASSERT_NE(viewer->annotationsOnPage(pageIndex), nullptr);
    EXPECT_TRUE(onPage().empty());
}

TEST_F(AnnotationToolsTest, HandingTheWindowOverSavesButItsOwnPopoversAndQuestionsDoNot)
{
    ASSERT_NO_FATAL_FAILURE(openOffsetPage());
    QWidget* window = viewer->window();
    // The viewer window must be active first, so that activating the library later is a real
    // hand-over.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    Annotation* shape = addAnnotation(AnnotationTypeRectangle, QRectF(100, 100, 40, 40));
    viewer->selectAnnotation(shape);
    // addAnnotation leaves an unsaved change, which the hand-over is expected to save.
    ASSERT_TRUE(storeHasChanges());

    viewer->colorButton()->click();
    ASSERT_TRUE(viewer->colorPopover()->isShown());
    // The wait lets any activation change caused by showing the popover arrive before the checks.
    QTest::qWait(50);
    EXPECT_EQ(viewer->selectedAnnotation(), shape);
    EXPECT_TRUE(storeHasChanges());
    viewer->colorPopover()->close();

    Annotation* note = addAnnotation(AnnotationTypeStickyNote, QRectF(300, 300, 22, 22));
    openNote(note);
    QTest::qWait(50);
    EXPECT_EQ(viewer->selectedAnnotation(), note);
    EXPECT_TRUE(storeHasChanges());
    viewer->stickyNotePopover()->close();

    // A tool switched on before the hand-over shows that the hand-over switches it off too.
    viewer->setCurrentToolMode(ToolModeRectangle);
    QWidget* library = mainWindow()->window();
    library->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(library));
    // The viewer lets go once the activations under way have arrived.
    EXPECT_TRUE(waitFor([this] { return viewer->currentToolMode() == ToolModeNone; }));
    // The hand-over saved the store.
    EXPECT_FALSE(storeHasChanges());
}

TEST_F(AnnotationToolsTest, ANoteBeingWrittenIsKeptWhenTheViewerClosesOrTheApplicationQuits)
{
    ASSERT_NO_FATAL_FAILURE(openOffsetPage());
    Annotation* note = addAnnotation(AnnotationTypeStickyNote, QRectF(200, 200, 22, 22));
    openNote(note);
    QTest::keyClicks(noteText(), QStringLiteral("Kapittel 2 til prøven"));
    // Quitting saves what is written so far; the popover stays open.
    delegate->applicationShouldTerminate();
    EXPECT_EQ(note->text(), QStringLiteral("Kapittel 2 til prøven"));
    EXPECT_FALSE(storeHasChanges());
    ASSERT_NE(viewer->stickyNotePopover(), nullptr);

    // More typing after the save, so the close must write the text again.
    QTest::keyClicks(noteText(), QStringLiteral(", side 4"));
    viewer->performClose();
    EXPECT_EQ(note->text(), QStringLiteral("Kapittel 2 til prøven, side 4"));
    EXPECT_FALSE(storeHasChanges());
    // Closing removes the viewer, so viewerOf finds none for the product.
    EXPECT_EQ(viewerOf(mountain), nullptr);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(AnnotationToolsTest, AnnotationsComeBackAfterARestartOnTheirPagesAndEditionOnly)
{
    ASSERT_NO_FATAL_FAILURE(openOffsetPage());
    // Draws an ellipse in the default blue, switches to red and draws a rectangle dragged from
    // bottom right to top left, then adds a note on page number 2 and types into it.
    viewer->ellipseButton()->click();
    dragFromTo(QPointF(100, 100), QPointF(200, 160));
    viewer->colorButton()->click();
    colorPanel()->redButton()->click();
    viewer->rectangleButton()->click();
    dragFromTo(QPointF(250, 400), QPointF(150, 300));
    viewer->gotoPageNumber(2);
    viewer->stickyButton()->click();
    click(QPointF(300, 300));
    QTest::keyClicks(noteText(), QStringLiteral("Les dette"));
    // The close writes the open note's text before shutDown ends the run.
    viewer->performClose();
    shutDown();

    // A new run of the application on the same store signs the user back in.
    delegate = std::make_unique<AppDelegate>();
    delegate->applicationDidFinishLaunching();
    ASSERT_NE(mainWindow(), nullptr);
    waitForSyncToEnd();
    viewer = openBook(mountain);
    ASSERT_NE(viewer, nullptr);
    // Index 3 holds both shapes, in the order they were drawn.
    ASSERT_NE(viewer->annotationsOnPage(3), nullptr);
    const std::vector<Annotation*> page4 = *viewer->annotationsOnPage(3);
    ASSERT_EQ(page4.size(), 2u);
    EXPECT_EQ(page4[0]->type(), AnnotationTypeEllipse);
    EXPECT_EQ(page4[0]->color(), AnnotationColorBlue);
    EXPECT_EQ(page4[1]->type(), AnnotationTypeRectangle);
    EXPECT_EQ(page4[1]->color(), AnnotationColorRed);
    // Dragging up and to the left flips the rectangle on both axes, yet its stored points come out
    // ordered: point1x is 150, the smaller x, and point2y is 400, the larger y.
    EXPECT_TRUE(page4[1]->flipX() && page4[1]->flipY());
    EXPECT_FLOAT_EQ(page4[1]->point1x(), 150);
    EXPECT_FLOAT_EQ(page4[1]->point2y(), 400);
    ASSERT_NE(viewer->annotationsOnPage(1), nullptr);
    // The note added after gotoPageNumber(2) is on index 1 and keeps its text and the edition id
    // 1011.
    const std::vector<Annotation*> page2 = *viewer->annotationsOnPage(1);
    ASSERT_EQ(page2.size(), 1u);
    EXPECT_EQ(page2[0]->type(), AnnotationTypeStickyNote);
    EXPECT_EQ(page2[0]->text(), QStringLiteral("Les dette"));
    EXPECT_EQ(page2[0]->parentBookID(), 1011);

    // The other edition has none of them.
    viewer->performClose();
    // Reopening through the chooser and picking Nynorsk downloads the other edition, whose id is
    // 1012.
    viewer = openChooser(mountain);
    ASSERT_TRUE(waitForChooser(viewer));
    viewer->chooseLanguagePopupButton()->setCurrentText(QStringLiteral("Nynorsk"));
    viewer->startDownloadButton()->click();
    ASSERT_TRUE(waitFor([this] { return viewerOf(mountain)->pdfDocument() != nullptr; }));
    EXPECT_EQ(viewer->book()->dbid(), 1012);
    // Every page index up to pageCount is checked, so pages never visited are covered too.
    for (int page = 0; page < viewer->pdfDocument()->pageCount(); ++page)
        EXPECT_EQ(viewer->annotationsOnPage(page), nullptr) << page;
}

TEST_F(AnnotationToolsTest, AProductWithoutBooksOpensItsChooserWithoutAnnotations)
{
    service->catalog().add(standin::SampleLibrary::product(105, "Uten bøker", "Ola Nordmann", Qt::darkBlue, {}));
    signIn();
    ASSERT_NE(productWithID(105), nullptr);
    viewer = openChooser(105);
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->chooseLanguageView()->isVisible());
    // Without a book there are no annotation lists to look up.
    EXPECT_EQ(viewer->annotationsOnPage(0), nullptr);
    // Starting a download, switching on a tool and deleting with nothing to act on must not stop
    // the window from closing afterwards.
    viewer->startDownloadButton()->click();
    viewer->setCurrentToolMode(ToolModeEllipse);
    viewer->deleteSelectedAnnotation();
    viewer->performClose();
    EXPECT_EQ(viewerOf(105), nullptr);
}
