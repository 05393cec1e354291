/*
 * Keeps the annotation state of one viewer window: which drawing tool is on, which annotation is
 * selected, the colour for new annotations, and a per-page index of the logged-in user's
 * annotations. The tool buttons and the colour popover drive setCurrentToolMode and
 * setCurrentAnnotationColor, and each change to an annotation is followed by a redisplay of the
 * page view and a scheduled save. A sticky note is edited in a transient popover whose text is
 * written back to the annotation by commitStickyNoteText, on close, on a save while it is open,
 * and after a pause in typing. The annotations in the index are looked up by page number as text.
 */
#include "viewer/BookViewerWindowController.h"

#include "app/AppDelegate.h"
#include "app/Common.h"
#include "app/StateManager.h"
#include "model/Annotation.h"
#include "model/User.h"
#include "platform/store/SaveScheduler.h"
#include "platform/ui/Alert.h"
#include "platform/ui/AlphaValue.h"
#include "platform/ui/EditorRegistry.h"
#include "platform/ui/Popover.h"
#include "ui_BookViewerWindow.h"
#include "viewer/ColorButton.h"
#include "viewer/ColorPanelViewController.h"
#include "viewer/ModPDFView.h"
#include "viewer/StickyNoteViewController.h"
#include "viewer/ToolMode.h"

#include <QPlainTextEdit>

#include <algorithm>

namespace
{

// A tool's button is faded while its tool is on.
constexpr double activeToolAlpha = 0.4;
const QSize colorPopoverSize(164, 45);
const QSize stickyNotePopoverSize(200, 150);
// A pause in typing a note's text this long saves what is typed so far.
constexpr int noteTypingPause = 1000;

} // namespace

// Each toolbar button calls its action method. The save scheduler is given a hold that it checks
// before each save, and the hold reads false once m_ui is gone.
void BookViewerWindowController::connectAnnotationActions()
{
    connect(m_ui->ellipseButton, &QToolButton::clicked, this, [this] { actionEllipseButton(); });
    connect(m_ui->rectangleButton, &QToolButton::clicked, this, [this] { actionRectangleButton(); });
    connect(m_ui->stickyButton, &QToolButton::clicked, this, [this] { actionStickyButton(); });
    connect(m_ui->colorButton, &QPushButton::clicked, this, [this] { actionColorButton(); });
    // A save in the middle of a drag would write half a move: it waits for the release.
    AppDelegate::shared()->saveScheduler()->addHold(this, [this] { return m_ui && m_ui->pdfView->gestureUnderWay(); });
}

// When nothing is selected, the colour button shows the colour for new annotations, so it always
// shows the colour the next action would use.
void BookViewerWindowController::setSelectedAnnotation(Annotation* annotation)
{
    m_selectedAnnotation = annotation;
    if (m_ui)
        m_ui->colorButton->setCurrentColor(
            NSColorFromAnnotationColor(annotation ? annotation->color() : m_currentAnnotationColor));
    refreshColorButtonVisibility();
}

void BookViewerWindowController::selectAnnotation(Annotation* annotation)
{
    setSelectedAnnotation(annotation);
    if (m_ui)
        m_ui->pdfView->redisplay();
}

void BookViewerWindowController::clearAnnotationSelection()
{
    setSelectedAnnotation(nullptr);
    if (m_ui)
        m_ui->pdfView->redisplay();
}

// Deletion only happens with no tool on. The pointer is kept in a local because
// clearAnnotationSelection below nulls m_selectedAnnotation.
void BookViewerWindowController::deleteSelectedAnnotation()
{
    Annotation* annotation = m_selectedAnnotation;
    if (!annotation || m_currentToolMode != ToolModeNone)
        return;
    // What is typed into the note's open popover is its text when it comes to asking.
    if (StickyNoteViewController* note = stickyNotePopoverViewContoller(); note && note->annot() == annotation)
        closeStickyNotePopover();
    // Only a sticky note with text asks first; an empty note or a shape goes at once. Answer 0 is
    // the first button, "Slett".
    if (annotation->type() == AnnotationTypeStickyNote && !annotation->text().isEmpty()) {
        const int answer = platform::Alert::run(QStringLiteral("Sikker på at du vil slette notatet?"),
            QStringLiteral("Handlingen kan ikke angres."), { QStringLiteral("Slett"), QStringLiteral("Avbryt") },
            window());
        // The note asked about is the one deleted; a window that closed meanwhile has saved and keeps it.
        if (answer != 0 || m_closed || annotation->isDeleted())
            return;
    }
    // The selection is cleared before the annotation is deleted, so m_selectedAnnotation never
    // points at a deleted annotation.
    clearAnnotationSelection();
    removeAnnotation(annotation);
    Annotation::deleteAnnotation(annotation);
    if (m_ui)
        m_ui->pdfView->redisplay();
    AppDelegate::shared()->scheduleSave();
}

// Opens the editor for a sticky note at a point in the window. It does nothing while another
// note's popover is open, for a shape, or once the window is closed or its UI is gone.
void BookViewerWindowController::openStickyNotePopover(Annotation* annotation, QPointF locationInWindow)
{
    if (!annotation || m_stickyNotePopover || annotation->type() != AnnotationTypeStickyNote || !m_ui || m_closed)
        return;
    std::unique_ptr<StickyNoteViewController> content = StickyNoteViewController::create(annotation);
    StickyNoteViewController* note = content.get();
    auto* popover = new platform::Popover;
    popover->setParent(this);
    popover->setContentSize(stickyNotePopoverSize);
    // The raw pointer is passed on with release(), and the popover is reached afterwards only
    // through note and popover.
    popover->setContentViewController(content.release());
    popover->setBehavior(platform::Popover::Transient);
    popover->setDelegate(this);
    m_stickyNotePopover = popover;
    // Each change of text replaces the pending timer with a new one. A steady stream of typing
    // therefore saves only once it stops for noteTypingPause ms.
    connect(note->textView(), &QPlainTextEdit::textChanged, this, [this] {
        m_noteTypingTimer = std::make_unique<platform::OneShotTimer>(noteTypingPause, [this] {
            m_noteTypingTimer.reset();
            AppDelegate::shared()->saveData();
        });
    });
    // A save while the note is open (quitting, another window taking over) keeps what was typed so far.
    platform::EditorRegistry::objectDidBeginEditing(popover, [this] { commitStickyNoteText(); });
    // A 1×1 rectangle at the click point anchors the popover to that point, opening on its right
    // (MaxX) side.
    popover->showRelativeToRect(QRect(locationInWindow.toPoint(), QSize(1, 1)), window(), platform::Popover::MaxX);
    // A popover that failed to show goes through the same cleanup as one that closed, so
    // m_stickyNotePopover is not left set.
    if (!popover->isShown())
        popoverDidClose(popover);
}

// The text is committed before the popover closes, while its content is still there. A save is
// scheduled only when the text really changed.
void BookViewerWindowController::popoverWillClose(platform::Popover* popover)
{
    if (popover == m_stickyNotePopover && commitStickyNoteText())
        AppDelegate::shared()->scheduleSave();
}

// Unhooks the note popover in full: no delegate calls, no editing hook, no pending typing save.
// The field is cleared, so a new note can be opened afterwards.
void BookViewerWindowController::popoverDidClose(platform::Popover* popover)
{
    if (popover != m_stickyNotePopover)
        return;
    popover->setDelegate(nullptr);
    platform::EditorRegistry::objectDidEndEditing(popover);
    m_stickyNotePopover = nullptr;
    m_noteTypingTimer.reset();
    // It is still inside its own closing.
    popover->deleteLater();
}

// Returns null when no note popover is open, or when its content is not a
// StickyNoteViewController.
StickyNoteViewController* BookViewerWindowController::stickyNotePopoverViewContoller() const
{
    return m_stickyNotePopover ? qobject_cast<StickyNoteViewController*>(m_stickyNotePopover->contentViewController())
                               : nullptr;
}

// Returns true only when the annotation's text was changed. Then the caller must schedule a save.
bool BookViewerWindowController::commitStickyNoteText()
{
    StickyNoteViewController* note = stickyNotePopoverViewContoller();
    if (!note || note->annot()->isDeleted())
        return false;
    Annotation* annotation = note->annot();
    const QString typed = note->textView()->toPlainText();
    const QString stored = annotation->text();
    // A null stored text, or typed text equal to what is stored, leaves the annotation and its
    // timestamp untouched.
    if (stored.isNull() || typed == stored)
        return false;
    annotation->setText(typed);
    annotation->updateTimestamp();
    return true;
}

void BookViewerWindowController::closeStickyNotePopover()
{
    if (m_stickyNotePopover)
        m_stickyNotePopover->close();
}

// Stops the popover's callbacks to this controller and its editing hook, but leaves it open and
// m_stickyNotePopover set.
void BookViewerWindowController::detachStickyNotePopover()
{
    if (!m_stickyNotePopover)
        return;
    m_stickyNotePopover->setDelegate(nullptr);
    platform::EditorRegistry::objectDidEndEditing(m_stickyNotePopover);
}

void BookViewerWindowController::setCurrentToolMode(qint32 mode)
{
    // The second engine's view has no annotations: the mode, the selection and the buttons stay as they are.
    if (m_altView)
        return;
    // A change of tool, even to the same one, also drops the selection.
    clearAnnotationSelection();
    m_currentToolMode = mode;
    highlightTool(mode);
    refreshColorButtonVisibility();
}

// Resets all three tool buttons to full opacity and unchecked, then fades and checks only the
// button of the active tool.
void BookViewerWindowController::highlightTool(qint32 mode)
{
    if (!m_ui)
        return;
    QToolButton* buttons[] = { m_ui->ellipseButton, m_ui->rectangleButton, m_ui->stickyButton };
    for (QToolButton* button : buttons) {
        platform::setAlphaValue(button, 1.0);
        button->setChecked(false);
    }
    // The button is buttons[mode - ToolModeEllipse], so the three modes must run in the order of
    // the array, with the ellipse mode at index 0. ToolModeNone, or any mode outside the range,
    // leaves every button plain.
    if (mode >= ToolModeEllipse && mode <= ToolModeStickyNote) {
        platform::setAlphaValue(buttons[mode - ToolModeEllipse], activeToolAlpha);
        // Dimmed, it would read as disabled: to assistive technology it is a toggle that is on.
        buttons[mode - ToolModeEllipse]->setChecked(true);
    }
}

// Pressing the button of the tool that is on turns the tool off; pressing any other turns that
// tool on. The same holds for the two actions below.
void BookViewerWindowController::actionEllipseButton()
{
    focusOnPDFView();
    setCurrentToolMode(m_currentToolMode == ToolModeEllipse ? ToolModeNone : ToolModeEllipse);
}

void BookViewerWindowController::actionRectangleButton()
{
    focusOnPDFView();
    setCurrentToolMode(m_currentToolMode == ToolModeRectangle ? ToolModeNone : ToolModeRectangle);
}

void BookViewerWindowController::actionStickyButton()
{
    focusOnPDFView();
    setCurrentToolMode(m_currentToolMode == ToolModeStickyNote ? ToolModeNone : ToolModeStickyNote);
}

// When the window stops being the key window, it leaves any drawing tool and saves at once instead
// of scheduling a save.
void BookViewerWindowController::windowDidResignKey()
{
    setCurrentToolMode(ToolModeNone);
    AppDelegate::shared()->saveData();
}

// Walks up the parent chain, so any widget nested inside this window counts. A null widget gives
// false.
bool BookViewerWindowController::isOwnWindow(const QWidget* widget) const
{
    for (; widget; widget = widget->parentWidget())
        if (widget == window())
            return true;
    return false;
}

void BookViewerWindowController::setCurrentAnnotationColor(qint32 color)
{
    m_currentAnnotationColor = color;
    if (m_ui)
        m_ui->colorButton->setCurrentColor(NSColorFromAnnotationColor(color));
}

// Does nothing until createColorPopover has run. The popover opens below (MaxY) the colour button,
// in the button's parent coordinates.
void BookViewerWindowController::actionColorButton()
{
    if (!m_colorPopover)
        return;
    ColorButton* button = m_ui->colorButton;
    m_colorPopover->showRelativeToRect(button->geometry(), button->parentWidget(), platform::Popover::MaxY);
}

void BookViewerWindowController::refreshColorButtonVisibility()
{
    if (m_ui)
        m_ui->colorButton->show();
}

void BookViewerWindowController::colorPanelViewControllerDidSelectAnnotationColor(
    ColorPanelViewController*, qint32 color)
{
    // A selected annotation takes the picked colour with a new timestamp, and the colour also
    // becomes the one for new annotations.
    if (m_selectedAnnotation) {
        m_selectedAnnotation->setColor(color);
        m_selectedAnnotation->updateTimestamp();
        m_ui->pdfView->redisplay();
        AppDelegate::shared()->scheduleSave();
    }
    setCurrentAnnotationColor(color);
    if (m_colorPopover)
        m_colorPopover->close();
}

// Runs once; later calls keep the existing popover.
void BookViewerWindowController::createColorPopover()
{
    if (m_colorPopover)
        return;
    auto* popover = new platform::Popover;
    popover->setParent(this);
    popover->setContentSize(colorPopoverSize);
    popover->setContentViewController(new ColorPanelViewController(this));
    popover->setBehavior(platform::Popover::Transient);
    m_colorPopover = popover;
    returnFocusOnClose(popover);
}

// Rebuilds the index from scratch, so a second load does not add duplicates. With no logged-in
// user or no book, the index stays empty.
void BookViewerWindowController::loadAnnotations()
{
    m_annotationsPerPage.clear();
    const User* user = AppDelegate::shared()->stateManager()->loggedInUser();
    const Book* edition = book();
    if (!user || !edition)
        return;
    std::vector<Annotation*> annotations = user->annotationsForBook(edition);
    // Oldest first by creation time. A stable sort keeps annotations created at the same time in
    // the order the user gave them, so each page's list ends up in creation order.
    std::stable_sort(annotations.begin(), annotations.end(),
        [](const Annotation* a, const Annotation* b) { return a->createdUtc() < b->createdUtc(); });
    for (Annotation* annotation : annotations)
        addAnnotation(annotation);
}

// The key is the one-based page number in decimal: page 12 gives "12".
QString BookViewerWindowController::keyForAnnotationsOnPageNumber(qint32 pageNumber)
{
    return QString::number(pageNumber);
}

void BookViewerWindowController::addAnnotation(Annotation* annotation)
{
    m_annotationsPerPage[keyForAnnotationsOnPageNumber(annotation->pageNumber())].push_back(annotation);
}

// Removes every entry of this annotation from its page's list. An unknown page is a no-op, and an
// emptied list stays in the map.
void BookViewerWindowController::removeAnnotation(Annotation* annotation)
{
    const auto found = m_annotationsPerPage.find(keyForAnnotationsOnPageNumber(annotation->pageNumber()));
    if (found == m_annotationsPerPage.end())
        return;
    std::vector<Annotation*>& page = found.value();
    page.erase(std::remove(page.begin(), page.end(), annotation), page.end());
}

// Takes a zero-based index: index 0 looks up key "1". Returns null for a page with no entry.
const std::vector<Annotation*>* BookViewerWindowController::annotationsOnPage(int pageIndex) const
{
    const auto found = m_annotationsPerPage.constFind(keyForAnnotationsOnPageNumber(pageIndex + 1));
    return found == m_annotationsPerPage.constEnd() ? nullptr : &found.value();
}

// These getters return null once m_ui is gone.
QToolButton* BookViewerWindowController::ellipseButton() const
{
    return m_ui ? m_ui->ellipseButton : nullptr;
}

QToolButton* BookViewerWindowController::rectangleButton() const
{
    return m_ui ? m_ui->rectangleButton : nullptr;
}

QToolButton* BookViewerWindowController::stickyButton() const
{
    return m_ui ? m_ui->stickyButton : nullptr;
}

ColorButton* BookViewerWindowController::colorButton() const
{
    return m_ui ? m_ui->colorButton : nullptr;
}
