/*
 * Sets up the window in three states, each built on the one before: language choice, download
 * under way, and book shown. setupUIForDownload first runs setupUIForChooseLanguage, and
 * setupUIForPDFView first runs setupUIForDownload, so a control that a later state leaves alone
 * keeps what the earlier one set. Choosing a language picks the book, records its use and calls
 * showPDFFileOrBeginDownload. That method downloads a missing file, opens a present one with the
 * main engine, or falls back to the second engine when the main one finds no first page.
 * showPDFFile configures the view, schedules the jump to the stored page, builds the popovers and
 * loads any soundtrack.
 */
#include "viewer/BookViewerWindowController.h"

#include "app/AppDelegate.h"
#include "model/Book.h"
#include "model/Product.h"
#include "platform/pdf/AltPdfDocument.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/ui/Alert.h"
#include "platform/ui/RunLoopGate.h"
#include "ui_BookViewerWindow.h"
#include "viewer/AltPDFView.h"
#include "viewer/BookViewerMessage.h"
#include "viewer/ModPDFView.h"
#include "viewer/NumericTextField.h"
#include "viewer/OutlineViewController.h"
#include "windows/LanguagePopup.h"
#include "windows/ProductImageImageView.h"

#include <QDateTime>
#include <QFile>
#include <QScreen>
#include <QScrollArea>

namespace {

// The second engine's view opens its page this long after it is set up.
constexpr int altViewOpeningDelay = 200;

} // namespace

// Hides everything that belongs to a shown book and to the download's progress, and enables both
// chooser controls.
void BookViewerWindowController::setupUIForChooseLanguage()
{
    m_ui->navBar->hide();
    m_ui->pdfView->hide();
    m_ui->audioMenu->hide();
    m_ui->soundpackageDownloadOverlay->hide();
    m_ui->colorButton->hide();
    m_ui->chooseLanguageView->show();
    m_ui->downloadProgressIndicator->hide();
    m_ui->loadingLabel->hide();
    m_ui->chooseLanguagePopupButton->setEnabled(true);
    m_ui->startDownloadButton->setEnabled(true);
    m_ui->productImageWhenChoosingLanguage->setRepresentedProduct(m_representedProduct);
    reloadPopupButton();
    m_ui->startDownloadButton->setFocus(Qt::OtherFocusReason);
}

void BookViewerWindowController::reloadPopupButton()
{
    FillPopupWithLanguagesOfProduct(m_ui->chooseLanguagePopupButton, m_representedProduct);
}

void BookViewerWindowController::setupUIForDownload()
{
    // The chooser stays in sight, but its controls are disabled while the file arrives.
    setupUIForChooseLanguage();
    m_ui->downloadProgressIndicator->show();
    m_ui->loadingLabel->show();
    m_ui->chooseLanguagePopupButton->setEnabled(false);
    m_ui->startDownloadButton->setEnabled(false);
}

void BookViewerWindowController::setupUIForPDFView()
{
    // Starts from the download state, then shows the navigation bar and the view and hides the
    // chooser view.
    setupUIForDownload();
    m_ui->navBar->show();
    m_ui->pdfView->show();
    m_ui->chooseLanguageView->hide();
    focusOnPDFView();
}

void BookViewerWindowController::focusOnPDFView()
{
    // The second engine's scroll area exists only when that engine shows the book, so it takes the
    // keyboard before the main view does.
    if (m_altScrollView)
        m_altScrollView->setFocus(Qt::OtherFocusReason);
    else
        m_ui->pdfView->setFocus(Qt::OtherFocusReason);
}

void BookViewerWindowController::actionStartDownloadButton()
{
    QComboBox* popup = m_ui->chooseLanguagePopupButton;
    if (popup->currentIndex() < 0)
        return;
    const QString title = popup->currentText();
    Book* chosen = nullptr;
    // A book is matched when its language equals the popup's shown text; if several match, the
    // last one wins.
    for (Book* candidate : m_representedProduct->books())
        if (candidate->language() == title)
            chosen = candidate;
    if (!chosen)
        return;
    // The time of use is stored in seconds since the epoch, narrowed to 32 bits.
    chosen->setLastUsed(qint32(QDateTime::currentSecsSinceEpoch()));
    AppDelegate::shared()->scheduleSave();
    m_book = chosen;
    // Annotations follow m_book, so they load after it is set and before the file is shown.
    loadAnnotations();
    showPDFFileOrBeginDownload();
}

void BookViewerWindowController::showPDFFileOrBeginDownload()
{
    if (!m_book)
        m_book = m_representedProduct->mostRecentlyUsedBook();
    const QUrl fileURL = bookFileURL();
    // An empty URL also goes to beginPDFDownload, which receives it as given.
    if (fileURL.isEmpty() || !QFile::exists(fileURL.toLocalFile())) {
        beginPDFDownload(fileURL);
        return;
    }
    const QString path = fileURL.toLocalFile();
    std::shared_ptr<platform::PdfDocument> document = platform::PdfDocument::open(path);
    // A file the main engine cannot open is reported as password-protected when it is locked and
    // as unreadable otherwise, and the window closes.
    if (!document) {
        presentMessage(platform::PdfDocument::isLocked(path) ? BookViewerMessage::bookFilePasswordProtected(path)
                                                             : BookViewerMessage::bookFileUnreadable(path));
        performClose();
        return;
    }
    // The book is flagged as downloaded only once its file opens, and a save is scheduled only
    // when the flag changes.
    if (!m_book->downloaded()) {
        m_book->setDownloaded(true);
        AppDelegate::shared()->scheduleSave();
    }
    if (document->hasPage(0)) {
        showPDFFile(std::move(document));
        return;
    }
    // The second engine is offered only for a book in which it finds a page: one that neither engine can show
    // is a book that cannot be opened.
    auto altView = std::make_unique<AltPDFView>();
    altView->loadPath(path);
    if (!altView->doc() || !altView->doc()->hasPage(0)) {
        presentMessage(BookViewerMessage::bookFileUnreadable(path));
        performClose();
        return;
    }
    platform::Alert::run(QStringLiteral("Begrenset funksjonalitet etter feil"),
        QStringLiteral("Kunne ikke åpne denne boka som normalt grunnet feil i en PDF-komponent. En "
                       "alternativ måte vil bli forsøkt i stedet med begrenset funksjonalitet."),
        { QStringLiteral("OK") }, window());
    // The application may have been asked to quit while the alert was up.
    if (m_closed)
        return;
    showPDFFileWithAlternativeViewer(std::move(altView));
    // Both conditions are checked when the timer fires, since by then the window may have closed
    // or no longer use the second engine.
    platform::RunLoopGate::instance().singleShot(altViewOpeningDelay, this, [this] {
        if (m_altView && !m_closed)
            gotoPageNumber(book()->pageNumberToOpen());
    });
}

void BookViewerWindowController::showPDFFile(std::shared_ptr<platform::PdfDocument> document)
{
    setupUIForPDFView();
    // Stored before the move below, so the member keeps the document that the view is given.
    m_pdfDocument = document;
    ModPDFView* view = m_ui->pdfView;
    // A file dropped on the view opens nothing; two-page spreads, for which the view would arrange pages as a
    // book, are not among its display modes.
    view->setAcceptDrops(false);
    view->setDisplaysPageBreaks(false);
    view->setAutoScales(true);
    view->setDisplayMode(platform::PageLayout::SinglePage);
    view->setDocument(std::move(document));
    m_ui->pageNumberTextField->setEnabled(true);
    // The stored page is requested twice, at 100 and 300 ms; each request does nothing once the
    // document is gone.
    for (int delay : {100, 300}) {
        platform::RunLoopGate::instance().singleShot(delay, this, [this] {
            if (m_pdfDocument)
                gotoPageNumber(book()->pageNumberToOpen());
        });
    }
    createColorPopover();
    // Needs m_pdfDocument already set: createPopovers makes the search popover only when it is.
    createPopovers(OutlineViewController::withPDFOutline(m_pdfDocument->outline(), this));
    // -1 is the value the soundtrack code uses for no page to turn to.
    m_soundtrackNextPageNumber = -1;
    loadSoundpackageData();
    widenForToolbar();
}

void BookViewerWindowController::widenForToolbar()
{
    // The toolbar of a shown book holds more than the chooser's window was made for; its buttons would be
    // squeezed until their labels are cut.
    const QScreen* screen = window()->screen();
    const int wanted = m_ui->navBar->sizeHint().width();
    // Nothing to do without a screen, or when the window is already as wide as the toolbar.
    if (!screen || window()->width() >= wanted)
        return;
    const int room = int(screen->availableGeometry().width() * 0.95);
    // Grows toward the toolbar's width but never past 95% of the screen's free width, and never
    // shrinks. Example: a 1000-pixel toolbar, an 800-pixel window and 900 pixels of room give
    // max(900, 800) = 900, then min(1000, 900) = 900.
    window()->resize(std::min(wanted, std::max(room, window()->width())), window()->height());
}
