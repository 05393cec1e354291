#include "viewer/BookViewerWindowController.h"

#include "viewer/AltPDFView.h"

#include "app/AppDelegate.h"
#include "app/Common.h"
#include "model/Book.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/ui/RunLoopGate.h"
#include "ui_BookViewerWindow.h"
#include "viewer/ModPDFView.h"
#include "viewer/NumericTextField.h"

#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>

#include <limits>

namespace {

// The page field's corrections wait this long, so that the typed text shows before it is replaced.
constexpr int pageFieldCorrectionDelay = 20;
// A page is read once it has been on screen this long: a run through the pages stores none of those passed.
constexpr int pageReadDelay = 1000;

// The 0-based index of a 1-based page number, kept from overflowing: the second engine's view clamps it.
qint32 indexOfPageNumber(qint32 pageNumber)
{
    return pageNumber > std::numeric_limits<qint32>::min() ? pageNumber - 1 : pageNumber;
}

// The number in the page field. A whole number beyond 32 bits is a page beyond the last (or before the first)
// like any other outside the book.
std::optional<qint32> pageNumberFromString(const QString& text)
{
    if (const std::optional<qint32> number = numberFromString(text))
        return number;
    static const QRegularExpression wholeNumber(QStringLiteral("^\\s*([+-]?)[0-9]+\\s*$"));
    const QRegularExpressionMatch match = wholeNumber.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1) == QLatin1String("-") ? std::numeric_limits<qint32>::min()
                                                   : std::numeric_limits<qint32>::max();
}

} // namespace

void BookViewerWindowController::gotoPageNumber(qint32 pageNumber)
{
    if (m_altView) {
        m_altView->gotoPageIndex(indexOfPageNumber(pageNumber));
        return;
    }
    if (!m_pdfDocument)
        return;
    // A number outside the book leaves the view where it is.
    const qint64 index = qint64(pageNumber) - 1;
    if (index < 0 || index >= m_pdfDocument->pageCount())
        return;
    m_ui->pdfView->goToPage(int(index));
}

// The start of the book and its end, also from within the first or the last page; the second engine's view shows
// the last page from its top, as it shows every page it turns to.
void BookViewerWindowController::gotoFirstPage()
{
    if (m_altView) {
        gotoPageNumber(1);
        m_altScrollView->verticalScrollBar()->setValue(0);
    } else if (m_pdfDocument) {
        m_ui->pdfView->goToStart();
    }
}

void BookViewerWindowController::gotoLastPage()
{
    if (m_altView) {
        gotoPageNumber(m_altView->pageCount());
        m_altScrollView->verticalScrollBar()->setValue(0);
    } else if (m_pdfDocument) {
        m_ui->pdfView->goToEnd();
    }
}

void BookViewerWindowController::gotoNextPage()
{
    if (m_altView)
        m_altView->gotoNextPage();
    else if (m_pdfDocument)
        m_ui->pdfView->goToNextPage();
}

void BookViewerWindowController::gotoPreviousPage()
{
    if (m_altView)
        m_altView->gotoPrevPage();
    else if (m_pdfDocument)
        m_ui->pdfView->goToPreviousPage();
}

void BookViewerWindowController::zoomIn()
{
    if (m_altView)
        m_altView->zoomIn();
    else if (m_pdfDocument)
        m_ui->pdfView->zoomIn();
    refreshPageControls();
}

void BookViewerWindowController::zoomOut()
{
    if (m_altView)
        m_altView->zoomOut();
    else if (m_pdfDocument)
        m_ui->pdfView->zoomOut();
    refreshPageControls();
}

// The up and down arrow keys scroll a line; one page at a time they turn the page at either end of it.
void BookViewerWindowController::scrollUp()
{
    if (m_altView)
        scrollAltView(false, false);
    else if (m_pdfDocument)
        m_ui->pdfView->scrollBackward(platform::PageView::ScrollStep::Line);
}

void BookViewerWindowController::scrollDown()
{
    if (m_altView)
        scrollAltView(true, false);
    else if (m_pdfDocument)
        m_ui->pdfView->scrollForward(platform::PageView::ScrollStep::Line);
}

void BookViewerWindowController::saveLastUsedPageNumber()
{
    if (!m_pdfDocument && !m_altView)
        return;
    if (Book* edition = book())
        edition->setCurrentPage(currentPageNumber());
}

void BookViewerWindowController::pageShown()
{
    m_pageReadTimer = std::make_unique<platform::OneShotTimer>(pageReadDelay, [this] {
        m_pageReadTimer.reset();
        const Book* edition = book();
        if (m_closed || !edition)
            return;
        const qint32 stored = edition->currentPage();
        saveLastUsedPageNumber();
        if (edition->currentPage() != stored)
            AppDelegate::shared()->scheduleSave();
    });
}

qint32 BookViewerWindowController::currentPageNumber() const
{
    if (m_altView)
        return m_altView->getCurrentPageIndex() + 1;
    if (!m_pdfDocument)
        return 1;
    return m_ui->pdfView->currentPageIndex() + 1;
}

void BookViewerWindowController::pageNumberChanged()
{
    setCurrentPageString(QString::number(currentPageNumber()));
    m_ui->pdfView->clearSelection();
    setCurrentToolMode(0);
    pageShown();
}

void BookViewerWindowController::setCurrentPageString(const QString& text)
{
    m_currentPageString = text;
    if (m_ui && m_ui->pageNumberTextField->text() != text)
        m_ui->pageNumberTextField->setText(text);
    refreshPageControls();
    const std::optional<qint32> number = pageNumberFromString(text);
    if (!number) {
        // Nothing to go to: the field names the page shown again, once there is a book to show.
        if (m_pdfDocument || m_altView)
            setCurrentPageString(QString::number(currentPageNumber()));
        return;
    }
    // The second engine's view keeps the page inside the book and tells of a change, which comes back here
    // with the page it already shows.
    if (m_altView) {
        m_altView->gotoPageIndex(indexOfPageNumber(*number));
        return;
    }
    if (!m_pdfDocument)
        return;
    const int count = m_pdfDocument->pageCount();
    if (*number >= 1 && *number <= count) {
        gotoPageNumber(*number);
        return;
    }
    const bool first = *number < 1;
    platform::RunLoopGate::instance().singleShot(pageFieldCorrectionDelay, this, [this, first] {
        if (first)
            forceGotoFirstPage();
        else
            forceGotoLastPage();
    });
}

void BookViewerWindowController::pageFieldEditingFinished()
{
    // Leaving the field by a click elsewhere leaves the keyboard where the click put it.
    const bool returnPressed = m_ui->pageNumberTextField->hasFocus();
    setCurrentPageString(m_ui->pageNumberTextField->text());
    if (returnPressed && !m_closed)
        focusOnPDFView();
}

void BookViewerWindowController::pageFieldEditingCancelled()
{
    setCurrentPageString(QString::number(currentPageNumber()));
    focusOnPDFView();
}

void BookViewerWindowController::forceGotoFirstPage()
{
    if (!m_pdfDocument)
        return;
    m_ui->pdfView->goToLastPage();
    m_ui->pdfView->goToFirstPage();
    // A book of one page changes no page, and so tells nothing: the field still shows what was typed.
    if (m_pdfDocument->pageCount() == 1)
        setCurrentPageString(QString::number(currentPageNumber()));
}

void BookViewerWindowController::forceGotoLastPage()
{
    if (!m_pdfDocument)
        return;
    m_ui->pdfView->goToFirstPage();
    m_ui->pdfView->goToLastPage();
    if (m_pdfDocument->pageCount() == 1)
        setCurrentPageString(QString::number(currentPageNumber()));
}

void BookViewerWindowController::actionZoomIn()
{
    zoomIn();
}

void BookViewerWindowController::actionZoomOut()
{
    zoomOut();
}

void BookViewerWindowController::actionPreviousPage()
{
    gotoPreviousPage();
}

void BookViewerWindowController::actionNextPage()
{
    gotoNextPage();
}

void BookViewerWindowController::actionFitViewer()
{
    const qint32 page = currentPageNumber();
    m_ui->pdfView->setAutoScales(true);
    m_ui->pdfView->setDisplayMode(platform::PageLayout::SinglePage);
    gotoPageNumber(page);
}

void BookViewerWindowController::actionFitPageWidth()
{
    const qint32 page = currentPageNumber();
    m_ui->pdfView->setAutoScales(true);
    m_ui->pdfView->setDisplayMode(platform::PageLayout::SinglePageContinuous);
    gotoPageNumber(page);
}
