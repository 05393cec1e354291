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
#include "platform/ui/AccessibleRole.h"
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
#include "windows/ProductImageImageView.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollArea>
#include <QWheelEvent>

BookViewerWindowController::BookViewerWindowController(Product* product, bool forceChooseLanguage)
    : platform::WindowController(new QWidget)
    , m_representedProduct(product)
    , m_forceChooseLanguageOnOpen(forceChooseLanguage)
{
    // A window of its own with its title, as the library's is, to assistive technology.
    platform::setAccessibleRole(window(), QAccessible::Window);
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
    // The popovers' windows close with this window, once this controller's own part is gone.
    for (platform::Popover* popover :
        { m_outlinePopover.data(), m_bookmarksPopover.data(), m_searchPopover.data(), m_colorPopover.data() })
        if (popover)
            disconnect(popover, &platform::Popover::didClose, this, nullptr);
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
        setupToolbar();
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
    connect(m_ui->pageNumberTextField, &QLineEdit::editingFinished, this, [this] { pageFieldEditingFinished(); });
    connect(
        m_ui->pageNumberTextField, &NumericTextField::editingCancelled, this, [this] { pageFieldEditingCancelled(); });
    connectPopoverActions();
}

void BookViewerWindowController::awakeFromNib()
{
    // Only this window's own page view tells it of a change of page.
    connect(m_ui->pdfView, &platform::PageView::pageChanged, this, [this] { pageNumberChanged(); });
    connect(m_ui->pdfView, &platform::PageView::scaleChanged, this, [this] { refreshPageControls(); });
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
    if (m_altScrollView && watched == m_altScrollView->viewport() && event->type() == QEvent::Wheel
        && zoomAltViewWithWheel(*static_cast<QWheelEvent*>(event)))
        return true;
    if (watched == m_altScrollView && event->type() == QEvent::Resize) {
        m_altView->setAvailableSize(altViewRoom());
        // A fitted page may have come to either end of the zoom.
        refreshPageControls();
    }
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
