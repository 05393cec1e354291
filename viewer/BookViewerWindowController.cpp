#include "viewer/BookViewerWindowController.h"

#include "app/AppDelegate.h"
#include "app/Common.h"
#include "app/FileManager.h"
#include "model/Annotation.h"
#include "model/Book.h"
#include "model/Product.h"
#include "platform/net/FileDownload.h"
#include "platform/pdf/AltPdfDocument.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/ui/Alert.h"
#include "server/BookServerRequest.h"
#include "server/SoundpackageServerRequest.h"
#include "ui_BookViewerWindow.h"
#include "viewer/AltPDFView.h"
#include "viewer/BookViewerMessage.h"
#include "viewer/BookViewerWindowControllerDelegate.h"
#include "viewer/ColorButton.h"
#include "viewer/ModPDFView.h"
#include "viewer/NumericTextField.h"
#include "viewer/OutlineViewController.h"
#include "windows/LanguagePopup.h"
#include "windows/ProductImageImageView.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollArea>

namespace {

// The second engine's view opens its page this long after it is set up.
constexpr int altViewOpeningDelay = 200;

} // namespace

BookViewerWindowController::BookViewerWindowController(Product* product, bool forceChooseLanguage)
    : platform::WindowController(new QWidget)
    , m_representedProduct(product)
    , m_forceChooseLanguageOnOpen(forceChooseLanguage)
{
    window()->installEventFilter(this);
    setCurrentPageString(QStringLiteral(""));
    setCurrentToolMode(0);
    loadAnnotations();
}

BookViewerWindowController::~BookViewerWindowController()
{
    // Closing ends every request and download; a window released without closing ends them here.
    if (m_bookServerRequest)
        m_bookServerRequest->cancel();
    if (m_soundpackageServerRequest)
        m_soundpackageServerRequest->cancel();
    dropDownload(m_pdfDownload);
    dropDownload(m_soundpackageDownload);
    detachStickyNotePopover();
    delete m_ui;
}

void BookViewerWindowController::showWindow()
{
    if (m_closed)
        return;
    if (!m_windowLoaded) {
        m_windowLoaded = true;
        m_ui = new Ui::BookViewerWindow;
        m_ui->setupUi(window());
        // The layout's size, or less on a small screen.
        if (const QScreen* screen = window()->screen())
            window()->resize(window()->size().boundedTo(screen->availableGeometry().size() * 0.95));
        m_ui->pdfView->setBookViewerWindowController(this);
        connectActions();
        connectAnnotationActions();
        connectSoundtrackActions();
        connectShortcuts();
        awakeFromNib();
        // Opening the book can close the window at once (a file that is no PDF): it stays closed.
        if (m_closed)
            return;
    }
    platform::WindowController::showWindow();
}

void BookViewerWindowController::connectActions()
{
    connect(m_ui->startDownloadButton, &QPushButton::clicked, this, [this] { actionStartDownloadButton(); });
    connect(m_ui->zoomInButton, &QToolButton::clicked, this, [this] { actionZoomIn(); });
    connect(m_ui->zoomOutButton, &QToolButton::clicked, this, [this] { actionZoomOut(); });
    connect(m_ui->previousPageButton, &QToolButton::clicked, this, [this] { actionPreviousPage(); });
    connect(m_ui->nextPageButton, &QToolButton::clicked, this, [this] { actionNextPage(); });
    connect(m_ui->fitViewerButton, &QToolButton::clicked, this, [this] { actionFitViewer(); });
    connect(m_ui->fitPageWidthButton, &QToolButton::clicked, this, [this] { actionFitPageWidth(); });
    connect(m_ui->audioMenuCancelDownloadButton, &QPushButton::clicked, this,
            [this] { actionAudioMenuCancelDownloadButton(); });
    connect(m_ui->pageNumberTextField, &QLineEdit::editingFinished, this,
            [this] { setCurrentPageString(m_ui->pageNumberTextField->text()); });
    connectPopoverActions();
}

void BookViewerWindowController::awakeFromNib()
{
    // Only this window's own page view tells it of a change of page.
    connect(m_ui->pdfView, &platform::PageView::pageChanged, this, [this] { pageNumberChanged(); });
    window()->setWindowTitle(m_representedProduct->title());
    m_ui->pageNumberTextField->setText(m_currentPageString);
    m_ui->colorButton->setCustomInset(10.0);
    setCurrentAnnotationColor(AnnotationColorBlue);
    Book* current = m_representedProduct->mostRecentlyUsedBook();
    if (current && current->downloaded() && !m_forceChooseLanguageOnOpen) {
        m_book = current;
        showPDFFileOrBeginDownload();
    } else {
        setupUIForChooseLanguage();
    }
}

Book* BookViewerWindowController::book() const
{
    return m_book ? m_book : m_representedProduct->mostRecentlyUsedBook();
}

QUrl BookViewerWindowController::bookFileURL() const
{
    return AppDelegate::shared()->fileManager()->bookFileURLForBook(book());
}

bool BookViewerWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_altScrollView && event->type() == QEvent::KeyPress
        && altScrollViewKeyPress(*static_cast<QKeyEvent*>(event)))
        return true;
    if (watched == window() && event->type() == QEvent::Close && !m_closed)
        windowWillClose();
    // The window's own alerts and popovers leave it in charge. Whether another window has taken over is
    // decided once the window system's pending activations have been delivered: a popover that closes before
    // its own activation arrives leaves the offscreen platform with no active window for a moment, until the
    // window that showed it is active again.
    if (watched == window() && event->type() == QEvent::WindowDeactivate && !m_closed)
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_closed && !isOwnWindow(QApplication::activeWindow()))
                    windowDidResignKey();
            },
            Qt::QueuedConnection);
    return platform::WindowController::eventFilter(watched, event);
}

void BookViewerWindowController::performClose()
{
    if (window())
        window()->close();
}

void BookViewerWindowController::windowWillClose()
{
    m_closed = true;
    // The note's text reaches it before the save below.
    closeStickyNotePopover();
    closePopovers();
    stopSoundtrackForClosing();
    saveLastUsedPageNumber();
    m_pdfDocument.reset();
    if (m_ui) {
        m_ui->pdfView->setDocument(nullptr);
        disconnect(m_ui->pdfView, nullptr, this, nullptr);
    }
    if (m_bookServerRequest) {
        m_bookServerRequest->cancel();
        m_bookServerRequest.reset();
    }
    if (m_soundpackageServerRequest) {
        m_soundpackageServerRequest->cancel();
        m_soundpackageServerRequest.reset();
    }
    dropDownload(m_pdfDownload);
    dropDownload(m_soundpackageDownload);
    AppDelegate::shared()->saveData();
    // The owner lets go of this controller here: nothing of it is touched afterwards.
    if (m_delegate)
        m_delegate->bookViewerWindowDidClose(this);
}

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
    setupUIForChooseLanguage();
    m_ui->downloadProgressIndicator->show();
    m_ui->loadingLabel->show();
    m_ui->chooseLanguagePopupButton->setEnabled(false);
    m_ui->startDownloadButton->setEnabled(false);
}

void BookViewerWindowController::setupUIForPDFView()
{
    setupUIForDownload();
    m_ui->navBar->show();
    m_ui->pdfView->show();
    m_ui->chooseLanguageView->hide();
    focusOnPDFView();
}

void BookViewerWindowController::focusOnPDFView()
{
    m_ui->pdfView->setFocus(Qt::OtherFocusReason);
}

void BookViewerWindowController::actionStartDownloadButton()
{
    QComboBox* popup = m_ui->chooseLanguagePopupButton;
    if (popup->currentIndex() < 0)
        return;
    const QString title = popup->currentText();
    Book* chosen = nullptr;
    for (Book* candidate : m_representedProduct->books())
        if (candidate->language() == title)
            chosen = candidate;
    if (!chosen)
        return;
    chosen->setLastUsed(qint32(QDateTime::currentSecsSinceEpoch()));
    m_book = chosen;
    loadAnnotations();
    showPDFFileOrBeginDownload();
}

void BookViewerWindowController::showPDFFileOrBeginDownload()
{
    if (!m_book)
        m_book = m_representedProduct->mostRecentlyUsedBook();
    const QUrl fileURL = bookFileURL();
    if (fileURL.isEmpty() || !QFile::exists(fileURL.toLocalFile())) {
        beginPDFDownload(fileURL);
        return;
    }
    const QString path = fileURL.toLocalFile();
    std::shared_ptr<platform::PdfDocument> document = platform::PdfDocument::open(path);
    if (!document) {
        presentMessage(platform::PdfDocument::isLocked(path) ? BookViewerMessage::bookFilePasswordProtected(path)
                                                             : BookViewerMessage::bookFileUnreadable(path));
        performClose();
        return;
    }
    m_book->setDownloaded(true);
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
    platform::RunLoopGate::instance().singleShot(altViewOpeningDelay, this, [this] {
        if (m_altView && !m_closed)
            gotoPageNumber(book()->pageNumberToOpen());
    });
}

void BookViewerWindowController::showPDFFile(std::shared_ptr<platform::PdfDocument> document)
{
    setupUIForPDFView();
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
    for (int delay : {100, 300}) {
        platform::RunLoopGate::instance().singleShot(delay, this, [this] {
            if (m_pdfDocument)
                gotoPageNumber(book()->pageNumberToOpen());
        });
    }
    createColorPopover();
    createPopovers(OutlineViewController::withPDFOutline(m_pdfDocument->outline(), this));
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
    if (!screen || window()->width() >= wanted)
        return;
    const int room = int(screen->availableGeometry().width() * 0.95);
    window()->resize(std::min(wanted, std::max(room, window()->width())), window()->height());
}

void BookViewerWindowController::presentMessage(const BookViewerMessage& message)
{
    platform::Alert::presentFailure(message.text, message.recoverySuggestion, message.detail, window());
}

void BookViewerWindowController::dropDownload(platform::FileDownload*& download)
{
    if (!download)
        return;
    download->cancel();
    // It may be the caller of the callback that drops it.
    download->deleteLater();
    download = nullptr;
}

ModPDFView* BookViewerWindowController::pdfView() const
{
    return m_ui ? m_ui->pdfView : nullptr;
}

QWidget* BookViewerWindowController::navBar() const
{
    return m_ui ? m_ui->navBar : nullptr;
}

NumericTextField* BookViewerWindowController::pageNumberTextField() const
{
    return m_ui ? m_ui->pageNumberTextField : nullptr;
}

QProgressBar* BookViewerWindowController::downloadProgressIndicator() const
{
    return m_ui ? m_ui->downloadProgressIndicator : nullptr;
}

QPushButton* BookViewerWindowController::startDownloadButton() const
{
    return m_ui ? m_ui->startDownloadButton : nullptr;
}

QComboBox* BookViewerWindowController::chooseLanguagePopupButton() const
{
    return m_ui ? m_ui->chooseLanguagePopupButton : nullptr;
}

QWidget* BookViewerWindowController::chooseLanguageView() const
{
    return m_ui ? m_ui->chooseLanguageView : nullptr;
}

QLabel* BookViewerWindowController::loadingLabel() const
{
    return m_ui ? m_ui->loadingLabel : nullptr;
}

ProductImageImageView* BookViewerWindowController::productImageWhenChoosingLanguage() const
{
    return m_ui ? m_ui->productImageWhenChoosingLanguage : nullptr;
}

QWidget* BookViewerWindowController::soundpackageDownloadOverlay() const
{
    return m_ui ? m_ui->soundpackageDownloadOverlay : nullptr;
}

QProgressBar* BookViewerWindowController::audioMenuDownloadProgressIndicator() const
{
    return m_ui ? m_ui->audioMenuDownloadProgressIndicator : nullptr;
}

QLabel* BookViewerWindowController::audioMenuDownloadTextField() const
{
    return m_ui ? m_ui->audioMenuDownloadTextField : nullptr;
}
