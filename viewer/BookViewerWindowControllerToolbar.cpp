/*
 * Sets up the viewer's toolbar and keeps its page and zoom controls in step with whichever view
 * shows the book. setupToolbar draws the labelled buttons' icons in the bar's text colour and
 * hands them, in order, to the bar to shrink to icons when space runs short. refreshPageControls
 * reads page position, page count and zoom limits from the alternative view when there is one,
 * otherwise from the PDF view. zoomAltViewWithWheel turns Ctrl plus wheel input into whole zoom
 * steps and keeps the remainder between events.
 */
#include "viewer/BookViewerWindowController.h"

#include "platform/pdf/PdfDocument.h"
#include "platform/ui/ToolBar.h"
#include "ui_BookViewerWindow.h"
#include "viewer/AltPDFView.h"
#include "viewer/ModPDFView.h"
#include "viewer/ToolbarIcon.h"

#include <QLabel>
#include <QWheelEvent>

namespace
{

// A notch of a mouse wheel.
constexpr int wheelNotch = 120;

} // namespace

void BookViewerWindowController::setupToolbar()
{
    // The icons take the bar's button text colour, so they match the button labels.
    const QColor ink = m_ui->navBar->palette().color(QPalette::ButtonText);
    // The labels give way in this order: the longest first, the commands a reader looks for by name last.
    const std::pair<QToolButton*, ToolbarIcon> labelled[] = {
        { m_ui->fitPageWidthButton, ToolbarIcon::FitPageWidth },
        { m_ui->fitViewerButton, ToolbarIcon::FitPage },
        { m_ui->rectangleButton, ToolbarIcon::Rectangle },
        { m_ui->ellipseButton, ToolbarIcon::Ellipse },
        { m_ui->stickyButton, ToolbarIcon::StickyNote },
        { m_ui->bookmarksButton, ToolbarIcon::Bookmarks },
        { m_ui->outlineButton, ToolbarIcon::Outline },
        { m_ui->searchButton, ToolbarIcon::Search },
        { m_ui->audioButton, ToolbarIcon::Audio },
    };
    // The order of the list above is kept, because the bar shrinks the buttons in the order it is
    // given.
    std::vector<QToolButton*> compacting;
    for (const auto& [button, icon] : labelled) {
        button->setIcon(toolbarIcon(icon, ink));
        compacting.push_back(button);
    }
    m_ui->navBar->setCompactingButtons(compacting);
}

void BookViewerWindowController::refreshPageControls()
{
    if (!m_ui)
        return;
    // Without either view everything stays disabled and the page count is left blank.
    qint32 count = 0;
    bool previous = false;
    bool next = false;
    bool in = false;
    bool out = false;
    if (m_altView) {
        const qint32 index = m_altView->getCurrentPageIndex();
        count = m_altView->pageCount();
        previous = index > 0;
        // On index 4 of 5 pages, 4 + 1 < 5 is false, so Next is disabled on the last page.
        next = index + 1 < count;
        in = m_altView->zoomFactor() < AltPDFView::maximumZoom;
        out = m_altView->zoomFactor() > AltPDFView::minimumZoom;
    } else if (m_pdfDocument) {
        const ModPDFView* view = m_ui->pdfView;
        count = m_pdfDocument->pageCount();
        previous = view->canGoToPreviousPage();
        next = view->canGoToNextPage();
        in = view->canZoomIn();
        out = view->canZoomOut();
    }
    m_ui->previousPageButton->setEnabled(previous);
    m_ui->nextPageButton->setEnabled(next);
    m_ui->zoomInButton->setEnabled(in);
    m_ui->zoomOutButton->setEnabled(out);
    // Shows, for example, "av 12"; a count of 0 clears the label.
    m_ui->pageCountLabel->setText(count > 0 ? QStringLiteral("av %1").arg(count) : QString());
}

bool BookViewerWindowController::zoomAltViewWithWheel(const QWheelEvent& event)
{
    if (!(event.modifiers() & Qt::ControlModifier)) {
        // The remainder is dropped once Ctrl is released, so it cannot add to the next gesture.
        m_altViewWheelZoom = 0;
        return false;
    }
    // A touch pad's finer steps add up to a notch.
    m_altViewWheelZoom += event.angleDelta().y();
    // Three touch-pad events of 50 add up to 150: one zoom step, with 30 kept for the next event.
    for (; m_altViewWheelZoom >= wheelNotch; m_altViewWheelZoom -= wheelNotch)
        zoomIn();
    for (; m_altViewWheelZoom <= -wheelNotch; m_altViewWheelZoom += wheelNotch)
        zoomOut();
    return true;
}

QLabel* BookViewerWindowController::pageCountLabel() const
{
    // Null once the window's interface is gone.
    return m_ui ? m_ui->pageCountLabel : nullptr;
}
