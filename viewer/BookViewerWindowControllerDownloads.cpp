/*
 * Gets the book's PDF and its soundtrack package in two steps each. A server request first asks
 * the service for a download address, then a FileDownload writes to the destination path with
 * ".partial" appended, and only a finished file is renamed to the destination itself. The generic
 * request and download callbacks are routed to the book or soundtrack handlers, by the request's
 * type or by which held download pointer it is. Each path keeps its own expected and received byte
 * counts for its progress bar. Every failure shows a message and resets its part of the UI: the
 * book falls back to the language chooser, the soundtrack hides its overlay.
 */
#include "viewer/BookViewerWindowController.h"

#include "app/AppDelegate.h"
#include "app/Common.h"
#include "app/Exceptions.h"
#include "model/Book.h"
#include "platform/net/FileDownload.h"
#include "platform/ui/Alert.h"
#include "server/BookServerRequest.h"
#include "server/SoundpackageServerRequest.h"
#include "ui_BookViewerWindow.h"
#include "viewer/BookViewerMessage.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace {

// The suffix keeps an unfinished file off the destination path, so a file found at the destination
// was always complete when it was renamed there.
const QString partialSuffix = QStringLiteral(".partial");
// A PDF file may carry bytes before its header; readers look this far for it.
constexpr qint64 pdfHeaderWindow = 1024;

// Example: a destination of /data/b.pdf gives /data/b.pdf.partial.
QString partialPath(const QUrl& destination)
{
    return destination.toLocalFile() + partialSuffix;
}

// Example: 512 of 2048 bytes gives 25.0. An unknown or zero expected length gives 0 instead of a
// division by zero.
double percentage(qint64 received, qint64 expected)
{
    return expected > 0 ? double(received) / double(expected) * 100.0 : 0.0;
}

// Clamps for the bar: 137.5 shows as 100 and a negative value as 0, and the fraction is truncated,
// so 99.9 shows as 99.
int barValue(double percent)
{
    return int(std::clamp(percent, 0.0, 100.0));
}

// The service's own words on why it refused, or what to do when it gave none.
QString refusalReason(FileServerRequest& request)
{
    const QString reason = request.XMLErrorMessage();
    return reason.trimmed().isEmpty() ? QStringLiteral("Tjenesten oppga ingen grunn. Prøv igjen senere.") : reason;
}

// The program's error 107 with the reason the file system gave; none once the file is in place.
std::optional<platform::Error> moveIntoPlace(const QString& partial, const QUrl& destination)
{
    // QFile::rename does not overwrite an existing file, so a leftover file at the destination
    // makes the move fail.
    QFile file(partial);
    if (file.rename(destination.toLocalFile()))
        return std::nullopt;
    // The code-107 error keeps its code, but its message is replaced with the file system's text.
    platform::Error error = errorWithLesoraCode(107);
    error.message = file.errorString();
    return error;
}

bool startsAsPdf(const QString& path)
{
    QFile file(path);
    // Reads at most the first pdfHeaderWindow bytes. A file that cannot be opened counts as not a
    // PDF.
    return file.open(QIODevice::ReadOnly) && file.read(pdfHeaderWindow).contains("%PDF-");
}

} // namespace

// A request of neither type is ignored.
void BookViewerWindowController::serverRequestDidFinishLoading(ServerRequest* request)
{
    if (auto* bookRequest = dynamic_cast<BookServerRequest*>(request))
        didFinishLoadingBookServerRequest(bookRequest);
    else if (auto* soundpackageRequest = dynamic_cast<SoundpackageServerRequest*>(request))
        didFinishLoadingSoundpackageServerRequest(soundpackageRequest);
}

void BookViewerWindowController::serverRequestDidFailLoadingWithError(ServerRequest* request,
                                                                      const platform::Error& error)
{
    if (auto* bookRequest = dynamic_cast<BookServerRequest*>(request))
        didFailLoadingBookServerRequest(bookRequest, error);
    else if (auto* soundpackageRequest = dynamic_cast<SoundpackageServerRequest*>(request))
        didFailLoadingSoundpackageServerRequest(soundpackageRequest, error);
}

void BookViewerWindowController::downloadDidReceiveResponse(platform::FileDownload* download, qint64 expected)
{
    // Matching is by pointer, so callbacks from a download that was already dropped, and so is no
    // longer held, fall through and do nothing.
    if (download == m_pdfDownload)
        pdfDownloadDidReceiveResponse(expected);
    else if (download == m_soundpackageDownload)
        soundpackageDownloadDidReceiveResponse(expected);
}

void BookViewerWindowController::downloadDidReceiveDataOfLength(platform::FileDownload* download, quint64 length)
{
    if (download == m_pdfDownload)
        pdfDownloadDidReceiveDataOfLength(length);
    else if (download == m_soundpackageDownload)
        soundpackageDownloadDidReceiveDataOfLength(length);
}

void BookViewerWindowController::downloadDidFinish(platform::FileDownload* download)
{
    if (download == m_pdfDownload)
        pdfDownloadDidFinish();
    else if (download == m_soundpackageDownload)
        soundpackageDownloadDidFinish();
}

void BookViewerWindowController::downloadDidFailWithError(platform::FileDownload* download,
                                                          const platform::Error& error)
{
    if (download == m_pdfDownload)
        pdfDownloadDidFailWithError(error);
    else if (download == m_soundpackageDownload)
        soundpackageDownloadDidFailWithError(error);
}

// The book file.

void BookViewerWindowController::beginPDFDownload(const QUrl& fileURL)
{
    // The download UI is shown even when the check below throws.
    setupUIForDownload();
    if (m_pdfDownload)
        throw InvalidStateException("PDF download already started");
    // The final path. The file is written to partialPath of it and renamed here only after it
    // checks out.
    m_fileDestination = fileURL;
    m_bookServerRequest = std::make_shared<BookServerRequest>(book());
    m_bookServerRequest->setDelegate(this);
    m_bookServerRequest->startAsync();
}

// The first step has answered. Either the service refused, or it gave an address to download from.
void BookViewerWindowController::didFinishLoadingBookServerRequest(BookServerRequest* request)
{
    // The request keeps itself alive until this call returns.
    m_bookServerRequest.reset();
    if (m_fileDestination.isEmpty())
        throw InvalidStateException("No file destination");
    // Any earlier book download is dropped before a new one can take m_pdfDownload.
    dropDownload(m_pdfDownload);
    if (!request->XMLSuccessValueIsTrue()) {
        // A forced logout ends the session with its own message; any other refusal shows the
        // service's reason in an alert.
        if (request->XMLForceLogoutValueIsTrue())
            presentMessage(BookViewerMessage::sessionEnded(BookViewerMessage::Book, request->XMLErrorMessage()));
        else
            platform::Alert::run(
                QStringLiteral("Det oppstod en feil."), refusalReason(*request), { QStringLiteral("OK") }, window());
        setupUIForChooseLanguage();
        return;
    }
    const QUrl address = request->getFileDownloadURLFromResponse();
    if (address.isEmpty()) {
        // Error code 106 is for a missing book address, where the soundtrack path uses 108.
        presentMessage(BookViewerMessage::noDownloadAddress(BookViewerMessage::Book, errorWithLesoraCode(106)));
        setupUIForChooseLanguage();
        return;
    }
    // The download is given FileServerRequest::isAcceptableDownloadAddress along with the address
    // and this controller.
    m_pdfDownload = new platform::FileDownload(address, this, FileServerRequest::isAcceptableDownloadAddress);
    m_pdfDownload->setDestination(partialPath(m_fileDestination), true);
    // Counters start at zero, so the bar and the label show 0% until a response arrives.
    m_pdfDownloadExpectedContentLength = 0;
    m_pdfDownloadReceivedLength = 0;
    updateProgress();
}

void BookViewerWindowController::didFailLoadingBookServerRequest(BookServerRequest*, const platform::Error& error)
{
    m_bookServerRequest.reset();
    presentMessage(BookViewerMessage::addressRequestFailed(BookViewerMessage::Book, error));
    dropDownload(m_pdfDownload);
    setupUIForChooseLanguage();
}

// A new response restarts the count, so bytes from an earlier response are not added to the new
// total.
void BookViewerWindowController::pdfDownloadDidReceiveResponse(qint64 expectedContentLength)
{
    m_pdfDownloadExpectedContentLength = expectedContentLength;
    m_pdfDownloadReceivedLength = 0;
    updateProgress();
}

void BookViewerWindowController::pdfDownloadDidReceiveDataOfLength(quint64 length)
{
    // Example: with 4000 bytes expected, chunks of 1000 and 1000 leave 2000 received, and the
    // label reads "Laster... 50%".
    m_pdfDownloadReceivedLength += qint64(length);
    updateProgress();
}

void BookViewerWindowController::updateProgress()
{
    const double percent = percentage(m_pdfDownloadReceivedLength, m_pdfDownloadExpectedContentLength);
    m_ui->downloadProgressIndicator->setValue(barValue(percent));
    // The label shows the truncated unclamped percentage, while the bar uses the clamped value.
    m_ui->loadingLabel->setText(QStringLiteral("Laster... %1%").arg(int(percent)));
}

void BookViewerWindowController::pdfDownloadDidFinish()
{
    // The download is dropped first, so its later callbacks are ignored whichever branch follows.
    dropDownload(m_pdfDownload);
    if (m_fileDestination.isEmpty())
        throw InvalidStateException("No file destination");
    const QString partial = partialPath(m_fileDestination);
    // Whatever the service sent in place of a book (an error page) never becomes the book file.
    if (!startsAsPdf(partial)) {
        // The size is read before the file is removed, so the message can report how many bytes
        // came instead of a book.
        const qint64 size = QFileInfo(partial).size();
        QFile::remove(partial);
        presentMessage(BookViewerMessage::notABook(size));
        setupUIForChooseLanguage();
        return;
    }
    if (const std::optional<platform::Error> error = moveIntoPlace(partial, m_fileDestination)) {
        presentMessage(BookViewerMessage::notMovedIntoPlace(BookViewerMessage::Book, *error));
        setupUIForChooseLanguage();
        return;
    }
    // The book is marked downloaded and saved only after the rename succeeded.
    book()->setDownloaded(true);
    AppDelegate::shared()->scheduleSave();
    // The destination is cleared, so another finish without a new beginPDFDownload throws.
    m_fileDestination.clear();
    // With the book now marked downloaded, this call is reached only after the file is in place at
    // its destination.
    showPDFFileOrBeginDownload();
}

void BookViewerWindowController::pdfDownloadDidFailWithError(const platform::Error& error)
{
    dropDownload(m_pdfDownload);
    presentMessage(BookViewerMessage::downloadFailed(BookViewerMessage::Book, error));
    setupUIForChooseLanguage();
}

// The soundtrack package.

void BookViewerWindowController::beginSoundpackageDownload(const QUrl& fileURL)
{
    // The overlay shows before the check, so a second begin during an active download throws with
    // the overlay up.
    m_ui->soundpackageDownloadOverlay->show();
    if (m_soundpackageDownload)
        throw InvalidStateException("Soundpackage download already started");
    // A second begin while the address is still asked for replaces the first request.
    if (m_soundpackageServerRequest)
        m_soundpackageServerRequest->cancel();
    // The final path. Later handlers throw if it is empty.
    m_soundpackageDestination = fileURL;
    m_soundpackageServerRequest = std::make_shared<SoundpackageServerRequest>(book());
    m_soundpackageServerRequest->setDelegate(this);
    m_soundpackageServerRequest->startAsync();
}

void BookViewerWindowController::didFinishLoadingSoundpackageServerRequest(SoundpackageServerRequest* request)
{
    m_soundpackageServerRequest.reset();
    if (m_soundpackageDestination.isEmpty())
        throw InvalidStateException("No file destination");
    dropDownload(m_soundpackageDownload);
    // Same handling as for the book, except that failures hide the overlay and leave the window as
    // it is.
    if (!request->XMLSuccessValueIsTrue()) {
        if (request->XMLForceLogoutValueIsTrue())
            presentMessage(BookViewerMessage::sessionEnded(BookViewerMessage::Soundtrack, request->XMLErrorMessage()));
        else
            platform::Alert::run(
                QStringLiteral("Det oppstod en feil."), refusalReason(*request), { QStringLiteral("OK") }, window());
        m_ui->soundpackageDownloadOverlay->hide();
        return;
    }
    const QUrl address = request->getFileDownloadURLFromResponse();
    if (address.isEmpty()) {
        presentMessage(BookViewerMessage::noDownloadAddress(BookViewerMessage::Soundtrack, errorWithLesoraCode(108)));
        m_ui->soundpackageDownloadOverlay->hide();
        return;
    }
    m_soundpackageDownload
        = new platform::FileDownload(address, this, FileServerRequest::isAcceptableDownloadAddress);
    // As for the book, the package goes to the .partial path and is renamed after it finishes.
    m_soundpackageDownload->setDestination(partialPath(m_soundpackageDestination), true);
    m_soundpackageDownloadExpectedContentLength = 0;
    m_soundpackageDownloadReceivedLength = 0;
    updateSoundpackageProgress();
}

// The address request failed. The overlay is hidden, with the soundtrack download state cleared.
void BookViewerWindowController::didFailLoadingSoundpackageServerRequest(SoundpackageServerRequest*,
                                                                         const platform::Error& error)
{
    m_soundpackageServerRequest.reset();
    presentMessage(BookViewerMessage::addressRequestFailed(BookViewerMessage::Soundtrack, error));
    dropDownload(m_soundpackageDownload);
    m_ui->soundpackageDownloadOverlay->hide();
}

// Resets the received count for the new response, the same as on the book path.
void BookViewerWindowController::soundpackageDownloadDidReceiveResponse(qint64 expectedContentLength)
{
    m_soundpackageDownloadExpectedContentLength = expectedContentLength;
    m_soundpackageDownloadReceivedLength = 0;
    updateSoundpackageProgress();
}

void BookViewerWindowController::soundpackageDownloadDidReceiveDataOfLength(quint64 length)
{
    m_soundpackageDownloadReceivedLength += qint64(length);
    updateSoundpackageProgress();
}

// Drives the audio menu's own bar and label, apart from the book's progress.
void BookViewerWindowController::updateSoundpackageProgress()
{
    const double percent
        = percentage(m_soundpackageDownloadReceivedLength, m_soundpackageDownloadExpectedContentLength);
    m_ui->audioMenuDownloadProgressIndicator->setValue(barValue(percent));
    m_ui->audioMenuDownloadTextField->setText(QStringLiteral("Henter lydspor... %1%").arg(int(percent)));
}

void BookViewerWindowController::soundpackageDownloadDidFinish()
{
    dropDownload(m_soundpackageDownload);
    if (m_soundpackageDestination.isEmpty())
        throw InvalidStateException("No file destination");
    // Unlike the book, the package gets no header check: any finished file is moved into place.
    if (const std::optional<platform::Error> error
        = moveIntoPlace(partialPath(m_soundpackageDestination), m_soundpackageDestination)) {
        presentMessage(BookViewerMessage::notMovedIntoPlace(BookViewerMessage::Soundtrack, *error));
        m_ui->soundpackageDownloadOverlay->hide();
        return;
    }
    // The destination is cleared only after a successful rename. A failed rename leaves it set and
    // the .partial file on disk.
    m_soundpackageDestination.clear();
    m_ui->soundpackageDownloadOverlay->hide();
    // The audio menu is refreshed before the package data is loaded, now that the file is at its
    // destination.
    refreshAudioMenu();
    loadSoundpackageData();
}

// The audio menu is refreshed, so the failed download no longer shows as under way.
void BookViewerWindowController::soundpackageDownloadDidFailWithError(const platform::Error& error)
{
    dropDownload(m_soundpackageDownload);
    presentMessage(BookViewerMessage::downloadFailed(BookViewerMessage::Soundtrack, error));
    m_ui->soundpackageDownloadOverlay->hide();
    refreshAudioMenu();
}

// The user's cancel works at either step: before the address has come, it cancels the server
// request; after, it drops the file download.
void BookViewerWindowController::actionAudioMenuCancelDownloadButton()
{
    if (m_soundpackageServerRequest) {
        m_soundpackageServerRequest->cancel();
        m_soundpackageServerRequest.reset();
    }
    dropDownload(m_soundpackageDownload);
    m_ui->soundpackageDownloadOverlay->hide();
}
