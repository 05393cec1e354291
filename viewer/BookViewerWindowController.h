#pragma once

#include "platform/audio/AudioPlayer.h"
#include "platform/net/FileDownloadDelegate.h"
#include "platform/ui/OneShotTimer.h"
#include "platform/ui/Popover.h"
#include "platform/ui/PopoverDelegate.h"
#include "platform/ui/WindowController.h"
#include "server/ServerRequestDelegate.h"
#include "viewer/AltPDFViewDelegate.h"
#include "viewer/BookmarksViewControllerDelegate.h"
#include "viewer/ColorPanelViewControllerDelegate.h"
#include "viewer/OutlineViewControllerDelegate.h"
#include "viewer/SearchViewControllerDelegate.h"
#include "viewer/SoundpackageReader.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AltPDFView;
class Annotation;
class Book;
class BookServerRequest;
struct BookViewerMessage;
class BookViewerWindowControllerDelegate;
class BookmarksViewController;
class ColorButton;
class ModPDFView;
class NumericTextField;
class OutlineViewController;
class Product;
class ProductImageImageView;
class QComboBox;
class QKeyEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QWheelEvent;
class SearchViewController;
class SoundpackageServerRequest;
class StickyNoteViewController;

namespace platform {
class FileDownload;
class PdfDocument;
}

namespace Ui {
class BookViewerWindow;
}

// The window of one open product: the choice of the language edition, the download of its book file
// when it is not on disk, the book in the page view with its navigation, and on closing the last-read
// page and a save. The library window owns it and hears of its closing through the delegate.
//
// The window reads one edition from the moment it opens a book or starts its download: a change of the
// product's current edition elsewhere (the library's edit mode) does not move the download, the
// last-read page or anything else to another edition.
class BookViewerWindowController : public platform::WindowController,
                                   public ServerRequestDelegate,
                                   public platform::FileDownloadDelegate,
                                   public platform::PopoverDelegate,
                                   public ColorPanelViewControllerDelegate,
                                   public OutlineViewControllerDelegate,
                                   public BookmarksViewControllerDelegate,
                                   public SearchViewControllerDelegate,
                                   public AltPDFViewDelegate
{
    Q_OBJECT
public:
    // The window's layout is loaded by the first showWindow().
    BookViewerWindowController(Product* product, bool forceChooseLanguage);
    ~BookViewerWindowController() override;

    // Window and states.
    void showWindow() override;
    // Closes the window as its close button does.
    void performClose();
    void windowWillClose();
    void awakeFromNib();
    void setupUIForChooseLanguage();
    void reloadPopupButton();
    void setupUIForDownload();
    void setupUIForPDFView();
    void focusOnPDFView();
    void actionStartDownloadButton();
    void showPDFFileOrBeginDownload();
    void showPDFFile(std::shared_ptr<platform::PdfDocument> document);

    // The second engine's view, for a book whose first page the page view cannot show; it comes with the book
    // loaded.
    void showPDFFileWithAlternativeViewer(std::unique_ptr<AltPDFView> altView);
    void altViewPageRep(const QImage& rep, qint32 w, qint32 h) override;
    void altViewPageIndexChanged(qint32 index) override;
    void altViewPageCannotBeShown(qint32 w, qint32 h) override;
    // None unless the book shows in the second engine's view.
    AltPDFView* altView() const { return m_altView.get(); }
    QScrollArea* altScrollView() const;
    QLabel* altImageView() const;

    // Downloads of the book file and the soundtrack package.
    void serverRequestDidFinishLoading(ServerRequest* request) override;
    void serverRequestDidFailLoadingWithError(ServerRequest* request, const platform::Error& error) override;
    void beginPDFDownload(const QUrl& fileURL);
    void didFinishLoadingBookServerRequest(BookServerRequest* request);
    void didFailLoadingBookServerRequest(BookServerRequest* request, const platform::Error& error);
    void pdfDownloadDidReceiveResponse(qint64 expectedContentLength);
    void pdfDownloadDidReceiveDataOfLength(quint64 length);
    void pdfDownloadDidFinish();
    void pdfDownloadDidFailWithError(const platform::Error& error);
    void updateProgress();
    void downloadDidReceiveResponse(platform::FileDownload* download, qint64 expectedContentLength) override;
    void downloadDidReceiveDataOfLength(platform::FileDownload* download, quint64 length) override;
    void downloadDidFinish(platform::FileDownload* download) override;
    void downloadDidFailWithError(platform::FileDownload* download, const platform::Error& error) override;
    void beginSoundpackageDownload(const QUrl& fileURL);
    void didFinishLoadingSoundpackageServerRequest(SoundpackageServerRequest* request);
    void didFailLoadingSoundpackageServerRequest(SoundpackageServerRequest* request, const platform::Error& error);
    void soundpackageDownloadDidReceiveResponse(qint64 expectedContentLength);
    void soundpackageDownloadDidReceiveDataOfLength(quint64 length);
    void soundpackageDownloadDidFinish();
    void soundpackageDownloadDidFailWithError(const platform::Error& error);
    void updateSoundpackageProgress();
    void actionAudioMenuCancelDownloadButton();

    // Navigation, zoom and the page field.
    void gotoPageNumber(qint32 pageNumber);
    void gotoNextPage();
    void gotoPreviousPage();
    void gotoFirstPage();
    void gotoLastPage();
    void zoomIn();
    void zoomOut();
    void scrollUp();
    void scrollDown();
    void saveLastUsedPageNumber();
    // The page shown is stored, and saved, once it has stayed on screen a moment.
    void pageShown();
    qint32 currentPageNumber() const;
    void pageNumberChanged();
    void setCurrentPageString(const QString& text);
    void forceGotoFirstPage();
    void forceGotoLastPage();
    void actionZoomIn();
    void actionZoomOut();
    void actionPreviousPage();
    void actionNextPage();
    void actionFitViewer();
    void actionFitPageWidth();
    // The page controls tell what they can do now: ‹ and › nothing at either end of the book, the zoom buttons
    // nothing at either end of the zoom; beside the page field, the number of pages.
    void refreshPageControls();

    // Annotations: the selection, sticky notes, tools, colours and the per-page store.
    Annotation* selectedAnnotation() const { return m_selectedAnnotation; }
    void setSelectedAnnotation(Annotation* annotation);
    void selectAnnotation(Annotation* annotation);
    void clearAnnotationSelection();
    void deleteSelectedAnnotation();
    void openStickyNotePopover(Annotation* annotation, QPointF locationInWindow);
    void popoverWillClose(platform::Popover* popover) override;
    void popoverDidClose(platform::Popover* popover) override;
    StickyNoteViewController* stickyNotePopoverViewContoller() const;
    void setCurrentToolMode(qint32 mode);
    void highlightTool(qint32 mode);
    void actionEllipseButton();
    void actionRectangleButton();
    void actionStickyButton();
    void windowDidResignKey();
    qint32 currentAnnotationColor() const { return m_currentAnnotationColor; }
    void setCurrentAnnotationColor(qint32 color);
    void actionColorButton();
    void refreshColorButtonVisibility();
    void colorPanelViewControllerDidSelectAnnotationColor(ColorPanelViewController* panel, qint32 color) override;
    void loadAnnotations();
    static QString keyForAnnotationsOnPageNumber(qint32 pageNumber);
    void addAnnotation(Annotation* annotation);
    void removeAnnotation(Annotation* annotation);
    // The annotations of the page (0-based index), bottom to top; none when none was ever added to it.
    const std::vector<Annotation*>* annotationsOnPage(int pageIndex) const;
    platform::Popover* colorPopover() const { return m_colorPopover; }
    platform::Popover* stickyNotePopover() const { return m_stickyNotePopover; }

    // The outline, bookmarks and search popovers.
    void actionOutlineButton();
    void actionBookmarksButton();
    void actionSearchButton();
    void outlineViewControllerDidSelectPageNumber(OutlineViewController* controller, qint32 pageNumber) override;
    qint32 outlineViewControllerIndexForPage(OutlineViewController* controller, int pageIndex) override;
    void bookmarksViewControllerDidSelectBookmark(BookmarksViewController* controller, Bookmark* bookmark) override;
    qint32 bookmarksViewControllerGetCurrentPageNumber(BookmarksViewController* controller) override;
    void searchViewControllerDidSelectSearchResult(SearchViewController* controller,
                                                   const SearchResultItem& item) override;
    // None until a book is shown.
    platform::Popover* outlinePopover() const { return m_outlinePopover; }
    platform::Popover* bookmarksPopover() const { return m_bookmarksPopover; }
    platform::Popover* searchPopover() const { return m_searchPopover; }
    OutlineViewController* outlineViewController() const;
    BookmarksViewController* bookmarksViewController() const;
    SearchViewController* searchViewController() const;
    // Read-aloud: the audio menu, the soundtrack package and the playback of its elements one after another.
    void actionAudioButton();
    void actionAudioMenuDoneButton();
    void actionAudioMenuPopupButtonSelected();
    void actionAudioMenuDownloadButton();
    void actionAudioMenuStopButton();
    void showAudioMenu();
    void hideAudioMenu();
    void refreshAudioMenu();
    void loadSoundpackageData();
    std::optional<QByteArray> soundDataForPdfContentElement(const PdfContentElement& element);
    void activeElementChanged(const PdfContentElement* element);
    void startSoundtrackAudioPlayer(const PdfContentElement* element);
    // The stop timer's firing: ends the slice once its last frame has been heard, else waits for that.
    void soundtrackSliceTimeRanOut();
    void soundtrackStopTimerFired();
    void soundtrackNextTimerFired();
    void stopSoundtrackAudioPlayerIfPlaying(bool keepActiveElement);
    // Makes the player of a sound file's MP3 data; none when the data cannot be played.
    using AudioPlayerFactory = std::function<std::unique_ptr<platform::AudioPlayer>(const QByteArray& data)>;
    void setAudioPlayerFactory(AudioPlayerFactory factory) { m_audioPlayerFactory = std::move(factory); }
    const QString& pathToSoundpackage() const { return m_pathToSoundpackage; }
    // None until a package is loaded.
    const std::shared_ptr<const std::vector<PdfContentElement>>& soundtrackPdfContentElements() const
    {
        return m_soundtrackPdfContentElements;
    }
    const std::vector<SoundpackageSoundFile>& soundtrackSoundFiles() const { return m_soundtrackSoundFiles; }
    platform::AudioPlayer* soundtrackAudioPlayer() const { return m_soundtrackAudioPlayer.get(); }
    platform::OneShotTimer* soundtrackStopTimer() const { return m_soundtrackStopTimer.get(); }
    platform::OneShotTimer* soundtrackNextTimer() const { return m_soundtrackNextTimer.get(); }
    const PdfContentElement* soundtrackNextElement() const { return m_soundtrackNextElement; }
    bool soundtrackDelayBeforeNext() const { return m_soundtrackDelayBeforeNext; }
    qint32 soundtrackNextPageNumber() const { return m_soundtrackNextPageNumber; }
    // Reading the selected text aloud with the desktop's speech service, the audio menu's second mode:
    // Ctrl+D reads the selection, starting over while it reads; Ctrl+Shift+D stops what the program reads.
    void actionReadSelection();
    void actionStopReadingSelection();
    // Whether the speech service reads this window's selection, or is about to.
    bool isReadingSelection() const;

    BookViewerWindowControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(BookViewerWindowControllerDelegate* delegate) { m_delegate = delegate; }
    Product* representedProduct() const { return m_representedProduct; }
    // The edition the window reads; before a book is opened or downloaded, the product's current edition.
    Book* book() const;
    const QString& currentPageString() const { return m_currentPageString; }
    qint32 currentToolMode() const { return m_currentToolMode; }
    platform::PdfDocument* pdfDocument() const { return m_pdfDocument.get(); }

    const std::shared_ptr<BookServerRequest>& bookServerRequest() const { return m_bookServerRequest; }
    const std::shared_ptr<SoundpackageServerRequest>& soundpackageServerRequest() const
    {
        return m_soundpackageServerRequest;
    }
    platform::FileDownload* pdfDownload() const { return m_pdfDownload; }
    platform::FileDownload* soundpackageDownload() const { return m_soundpackageDownload; }
    qint64 pdfDownloadExpectedContentLength() const { return m_pdfDownloadExpectedContentLength; }
    qint64 pdfDownloadReceivedLength() const { return m_pdfDownloadReceivedLength; }

    // The window's elements, once its layout is loaded.
    ModPDFView* pdfView() const;
    QWidget* navBar() const;
    NumericTextField* pageNumberTextField() const;
    QLabel* pageCountLabel() const;
    QProgressBar* downloadProgressIndicator() const;
    QPushButton* startDownloadButton() const;
    QComboBox* chooseLanguagePopupButton() const;
    QWidget* chooseLanguageView() const;
    QLabel* loadingLabel() const;
    ProductImageImageView* productImageWhenChoosingLanguage() const;
    QWidget* soundpackageDownloadOverlay() const;
    QProgressBar* audioMenuDownloadProgressIndicator() const;
    QLabel* audioMenuDownloadTextField() const;
    QToolButton* ellipseButton() const;
    QToolButton* rectangleButton() const;
    QToolButton* stickyButton() const;
    ColorButton* colorButton() const;
    QToolButton* outlineButton() const;
    QToolButton* bookmarksButton() const;
    QToolButton* searchButton() const;
    QToolButton* audioButton() const;
    QWidget* audioMenu() const;
    QLabel* audioMenuTextField() const;
    QComboBox* audioMenuPopupButton() const;
    QPushButton* audioMenuDownloadButton() const;
    QPushButton* audioMenuStopButton() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectActions();
    void connectShortcuts();
    // The labelled buttons get their icons, shown where the toolbar is too narrow for their labels.
    void setupToolbar();
    // The page field's edit ended: with Return the keys go back to the book.
    void pageFieldEditingFinished();
    // Escape in the page field: it names the page shown again, and the keys go back to the book.
    void pageFieldEditingCancelled();
    // Sends the keys back to the book once the popover is done with.
    void returnFocusOnClose(platform::Popover* popover);
    // Control with the wheel zooms the second engine's view, a step a notch; false for a wheel without Control.
    bool zoomAltViewWithWheel(const QWheelEvent& event);
    // The book file of the edition the window reads.
    QUrl bookFileURL() const;
    static void dropDownload(platform::FileDownload*& download);
    void presentMessage(const BookViewerMessage& message);
    void widenForToolbar();
    void connectAnnotationActions();
    void createColorPopover();
    void closeStickyNotePopover();
    // A note still open in a window released without closing is no longer heard: its window goes with this.
    void detachStickyNotePopover();
    // Hands the text typed into the open note to its annotation; whether it changed.
    bool commitStickyNoteText();
    // Whether the window that takes over is one of this window's own (an alert, a popover).
    bool isOwnWindow(const QWidget* widget) const;
    void connectPopoverActions();
    // The outline's content is the page view's tree or the second engine's flat list.
    void createPopovers(OutlineViewController* outline);
    // Closes the popovers and stops a running search.
    void closePopovers();
    static void showPopover(platform::Popover* popover, QToolButton* button);
    void connectSoundtrackActions();
    void connectSpeechActions();
    // Stops the reading of this window's selection: a change of the menu's mode, its stop button, closing.
    void stopReadingSelection();
    void readAloudModeChanged();
    // The audio menu's text in the second mode: the keys, or why nothing is read.
    QString selectedTextModeText() const;
    // The keys of the second engine's view; false for a key it leaves to the scroll area.
    bool altScrollViewKeyPress(const QKeyEvent& event);
    // Scrolls the second engine's page down (forward) or up by a line or a whole screen; at either end of the
    // page it turns the page, as the page view does one page at a time.
    void scrollAltView(bool forward, bool wholeScreen);
    // The room the second engine's page has in the scroll area without scroll bars, in pixels.
    QSize altViewRoom() const;
    // Closing stops the player and both timers; the active element stays.
    void stopSoundtrackForClosing();
    // The element the chain goes on with after this one; none where the chain ends.
    const PdfContentElement* soundtrackElementFollowing(const PdfContentElement& element) const;
    // The slice that plays without a pause after the queued element, which becomes the queued one.
    std::optional<platform::AudioSlice> soundtrackSliceFollowing(const PdfContentElement*& queued);
    // Opens an output ahead of the element that starts a chain while one can be pressed and nothing plays,
    // and lets it go otherwise.
    void keepSoundtrackOutputAhead();

    Ui::BookViewerWindow* m_ui = nullptr;
    BookViewerWindowControllerDelegate* m_delegate = nullptr;
    Product* m_representedProduct;
    Book* m_book = nullptr;
    bool m_forceChooseLanguageOnOpen;
    bool m_windowLoaded = false;
    bool m_closed = false;
    QString m_currentPageString;
    qint32 m_currentToolMode = 0;
    qint32 m_currentAnnotationColor = 0;
    Annotation* m_selectedAnnotation = nullptr;
    QHash<QString, std::vector<Annotation*>> m_annotationsPerPage;
    QPointer<platform::Popover> m_colorPopover;
    QPointer<platform::Popover> m_stickyNotePopover;
    // Runs while the note's text is being typed; it fires at a pause.
    std::unique_ptr<platform::OneShotTimer> m_noteTypingTimer;
    // Runs while the page shown is new; it fires once the page has been read.
    std::unique_ptr<platform::OneShotTimer> m_pageReadTimer;
    QPointer<platform::Popover> m_outlinePopover;
    QPointer<platform::Popover> m_bookmarksPopover;
    QPointer<platform::Popover> m_searchPopover;
    std::shared_ptr<platform::PdfDocument> m_pdfDocument;
    std::unique_ptr<AltPDFView> m_altView;
    QPointer<QScrollArea> m_altScrollView;
    QPointer<QLabel> m_altImageView;
    int m_altViewWheelZoom = 0;

    std::shared_ptr<BookServerRequest> m_bookServerRequest;
    platform::FileDownload* m_pdfDownload = nullptr;
    QUrl m_fileDestination;
    qint64 m_pdfDownloadExpectedContentLength = 0;
    qint64 m_pdfDownloadReceivedLength = 0;

    std::shared_ptr<SoundpackageServerRequest> m_soundpackageServerRequest;
    platform::FileDownload* m_soundpackageDownload = nullptr;
    QUrl m_soundpackageDestination;
    qint64 m_soundpackageDownloadExpectedContentLength = 0;
    qint64 m_soundpackageDownloadReceivedLength = 0;

    // The last sound file read, kept while the package stays the same: a chain of elements reading one
    // sound file reads it once.
    struct CachedSoundFile {
        qint32 offset = 0;
        qint32 filesize = 0;
        qint64 packageSize = 0;
        QDateTime packageModified;
        QByteArray data;
    };
    QString m_pathToSoundpackage;
    std::shared_ptr<const std::vector<PdfContentElement>> m_soundtrackPdfContentElements;
    std::vector<SoundpackageSoundFile> m_soundtrackSoundFiles;
    std::optional<CachedSoundFile> m_cachedSoundFile;
    AudioPlayerFactory m_audioPlayerFactory;
    std::unique_ptr<platform::AudioPlayer> m_soundtrackAudioPlayer;
    std::unique_ptr<platform::OneShotTimer> m_soundtrackStopTimer;
    std::unique_ptr<platform::OneShotTimer> m_soundtrackNextTimer;
    double m_soundtrackSliceEnd = 0;
    // The output of a slice that ended with the next element following without a pause: it plays on into
    // that element's slice, queued behind its own, until the next timer hands it to that element's player.
    std::shared_ptr<platform::AudioStream> m_soundtrackGaplessOutput;
    std::shared_ptr<platform::AudioStream> m_soundtrackOutputToContinue;
    std::shared_ptr<platform::AudioStream> m_soundtrackOutputAhead;
    const PdfContentElement* m_soundtrackNextElement = nullptr;
    bool m_soundtrackDelayBeforeNext = false;
    qint32 m_soundtrackNextPageNumber = -1;
    // The speech service's request that reads this window's selection; 0 for none yet.
    quint64 m_selectionSpeech = 0;
    // The last Ctrl+D found no text selected.
    bool m_readAloudWithoutSelection = false;
};
