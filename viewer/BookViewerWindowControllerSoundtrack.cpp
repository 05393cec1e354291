/*
 * Plays a book's recorded speech. Once a sound package is downloaded, it is read into a list of
 * page content elements and a table of sound files, and the view is given the elements to outline.
 * Activating an element starts a player on that element's slice of its sound file and arms a stop
 * timer. When that timer finds the slice played out, the chain moves on to the next element after
 * a pause or at once, turning the page when the next element lies on another page. Gapless
 * successors are also queued on the player through setFollowingSlices, so one output can carry
 * several slices. The audio menu is rebuilt from the book, the downloaded version and the player's
 * state after each change.
 */
#include "viewer/BookViewerWindowController.h"

#include "app/AppDelegate.h"
#include "app/FileManager.h"
#include "model/Book.h"
#include "platform/audio/Mp3AudioPlayer.h"
#include "ui_BookViewerWindow.h"
#include "viewer/ModPDFView.h"
#include "viewer/NumericTextField.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <limits>

namespace
{

// The pause before an element that does not follow its predecessor without one, and the instant before one
// that does, in milliseconds.
constexpr int pauseBeforeNext = 1000;
// Even a gapless element waits on a timer, of 1 ms.
constexpr int gaplessBeforeNext = 1;
// 2^20 bytes.
constexpr float bytesPerMegabyte = 1048576.0f;

// Converts seconds to whole milliseconds, rounded. NaN, zero and negative values give 0, and
// anything past int's range gives its maximum. Example: 1.2345 s gives round(1234.5) = 1235 ms.
int milliseconds(double seconds)
{
    const double rounded = std::round(seconds * 1e3);
    if (!(rounded > 0))
        return 0;
    return rounded >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(rounded);
}

} // namespace

void BookViewerWindowController::connectSoundtrackActions()
{
    connect(m_ui->audioButton, &QToolButton::clicked, this, [this] { actionAudioButton(); });
    connect(m_ui->audioMenuDoneButton, &QPushButton::clicked, this, [this] { actionAudioMenuDoneButton(); });
    connect(m_ui->audioMenuPopupButton, &QComboBox::activated, this, [this] { actionAudioMenuPopupButtonSelected(); });
    connect(m_ui->audioMenuDownloadButton, &QPushButton::clicked, this, [this] { actionAudioMenuDownloadButton(); });
    connect(m_ui->audioMenuStopButton, &QPushButton::clicked, this, [this] { actionAudioMenuStopButton(); });
    connectSpeechActions();
}

void BookViewerWindowController::actionAudioButton()
{
    showAudioMenu();
}

void BookViewerWindowController::actionAudioMenuDoneButton()
{
    hideAudioMenu();
}

void BookViewerWindowController::actionAudioMenuPopupButtonSelected()
{
    // Index 0 is the soundtrack: playback stops, and element outlines are shown only at that
    // index.
    stopSoundtrackAudioPlayerIfPlaying(false);
    m_ui->pdfView->shouldShowContentElements(m_ui->audioMenuPopupButton->currentIndex() == 0);
    readAloudModeChanged();
    refreshAudioMenu();
}

void BookViewerWindowController::actionAudioMenuDownloadButton()
{
    // No download starts while a soundtrack is playing.
    if (m_soundtrackAudioPlayer && m_soundtrackAudioPlayer->isPlaying())
        return;
    // A download already under way, or its address still being asked for, goes on: a second one would
    // write over the same file.
    if (m_soundpackageDownload || m_soundpackageServerRequest)
        return;
    const Book* edition = book();
    if (!edition)
        return;
    // Always fetches the latest element-set version, which refreshAudioMenu compares with the
    // downloaded one.
    beginSoundpackageDownload(
        AppDelegate::shared()->fileManager()->soundpackageURLForBook(edition, edition->latestElementSetVersion()));
}

void BookViewerWindowController::actionAudioMenuStopButton()
{
    stopSoundtrackAudioPlayerIfPlaying(false);
    stopReadingSelection();
    refreshAudioMenu();
}

void BookViewerWindowController::showAudioMenu()
{
    m_ui->audioMenu->show();
    refreshAudioMenu();
    m_ui->pageNumberTextField->setEnabled(false);
    // Clears any active element before the outlines are shown.
    m_ui->pdfView->setActiveContentElement(nullptr);
    m_ui->pdfView->shouldShowContentElements(true);
}

void BookViewerWindowController::hideAudioMenu()
{
    m_ui->audioMenu->hide();
    m_ui->pageNumberTextField->setEnabled(true);
    m_ui->pdfView->shouldShowContentElements(false);
    m_ui->pdfView->setActiveContentElement(nullptr);
}

void BookViewerWindowController::refreshAudioMenu()
{
    if (!m_ui)
        return;
    const Book* edition = book();
    // Without a book, both values are 0, which selects the no-speech text below.
    const qint32 latest = edition ? edition->latestElementSetVersion() : 0;
    const qint32 size = edition ? edition->latestElementSetFilesize() : 0;
    const qint32 have = AppDelegate::shared()->fileManager()->soundpackageVersionDownloadedForBook(edition);
    // Whole megabytes, rounded up.
    const QString megabytes = QStringLiteral(" (%1 MB)").arg(int(std::ceil(float(size) / bytesPerMegabyte)));

    QString text;
    bool showDownload = false;
    bool showStop = false;
    // The cases are checked in order: playing, no recording, nothing downloaded, an older version
    // downloaded, up to date.
    if (m_soundtrackAudioPlayer && m_soundtrackAudioPlayer->isPlaying()) {
        text = QStringLiteral("                Trykk på knappen for å stoppe avspillingen.");
        showStop = true;
    } else if (latest <= 0 || size <= 0) {
        text = QStringLiteral("Denne boka har ikke innlest tale.");
    } else if (have <= 0) {
        text = QStringLiteral("Et lydspor er tilgjengelig for denne boka%1.").arg(megabytes);
        showDownload = true;
    } else if (have < latest) {
        text = QStringLiteral("En oppdatering av lydsporet er tilgjengelig%1.").arg(megabytes);
        showDownload = true;
    } else {
        text = QStringLiteral("Trykk på et framhevet område for å lytte til teksten.");
    }
    // Any other popup choice replaces all of the above with that mode's text, and shows the stop
    // button only while a selection is being read.
    if (m_ui->audioMenuPopupButton->currentIndex() != 0) {
        text = selectedTextModeText();
        showDownload = false;
        showStop = isReadingSelection();
    }
    m_ui->audioMenuTextField->setText(text);
    m_ui->audioMenuDownloadButton->setVisible(showDownload);
    m_ui->audioMenuStopButton->setVisible(showStop);
}

void BookViewerWindowController::loadSoundpackageData()
{
    // Once per window: a package downloaded later is read when the book is opened again.
    if (m_soundtrackPdfContentElements)
        return;
    const Book* edition = book();
    // A version or a size below 1 means the book has no package to read.
    if (!edition || edition->latestElementSetVersion() < 1 || edition->latestElementSetFilesize() < 1)
        return;
    FileManager* fileManager = AppDelegate::shared()->fileManager();
    const qint32 version = fileManager->soundpackageVersionDownloadedForBook(edition);
    if (version < 1)
        return;
    const QString path = fileManager->soundpackageURLForBook(edition, version).toLocalFile();
    QFile package(path);
    if (!package.open(QIODevice::ReadOnly))
        return;
    SoundpackageReader::Result result = SoundpackageReader::read(package);
    package.close();
    switch (result.outcome) {
    case SoundpackageReader::Outcome::NotAPackage:
        // The menu offers the download again.
        QFile::remove(path);
        return;
    case SoundpackageReader::Outcome::Unreadable:
    case SoundpackageReader::Outcome::NoIndex:
        return;
    case SoundpackageReader::Outcome::Loaded:
        break;
    }
    // The path is kept so that each sound file is read from the package when it is needed.
    m_pathToSoundpackage = path;
    // Shared and const, because the view holds the same list.
    m_soundtrackPdfContentElements
        = std::make_shared<const std::vector<PdfContentElement>>(std::move(result.index.pdfContentElements));
    m_soundtrackSoundFiles = std::move(result.index.files);
    m_ui->pdfView->setupWithPdfContentElements(m_soundtrackPdfContentElements);
}

std::optional<QByteArray> BookViewerWindowController::soundDataForPdfContentElement(const PdfContentElement& element)
{
    // An element with no sound file id, or with an id not in the table, has no sound.
    if (!element.soundFileId)
        return std::nullopt;
    const auto file = std::find_if(m_soundtrackSoundFiles.cbegin(), m_soundtrackSoundFiles.cend(),
        [&element](const SoundpackageSoundFile& candidate) { return candidate.id == element.soundFileId; });
    if (file == m_soundtrackSoundFiles.cend())
        return std::nullopt;
    // The package is opened again on each call; if it cannot be opened, the cache is dropped as
    // well.
    QFile package(m_pathToSoundpackage);
    if (!package.open(QIODevice::ReadOnly)) {
        m_cachedSoundFile.reset();
        return std::nullopt;
    }
    const qint64 packageSize = package.size();
    const QDateTime packageModified = QFileInfo(package).lastModified();
    // The cached data is reused only for the same slice of an unchanged package: offset, size,
    // package size and modification time must all match.
    if (m_cachedSoundFile && file->offset == m_cachedSoundFile->offset && file->filesize == m_cachedSoundFile->filesize
        && packageSize == m_cachedSoundFile->packageSize && packageModified == m_cachedSoundFile->packageModified)
        return m_cachedSoundFile->data;
    std::optional<QByteArray> data = SoundpackageReader::soundFileData(package, *file);
    // Only the last sound file read is kept.
    if (data)
        m_cachedSoundFile = CachedSoundFile { *file->offset, *file->filesize, packageSize, packageModified, *data };
    else
        m_cachedSoundFile.reset();
    return data;
}

void BookViewerWindowController::activeElementChanged(const PdfContentElement* element)
{
    // true keeps the view's active element, which is the element just set; clearing it would undo
    // the activation.
    stopSoundtrackAudioPlayerIfPlaying(true);
    if (element) {
        // Selection reading stops only when there is an element to play.
        stopReadingSelection();
        startSoundtrackAudioPlayer(element);
    }
}

void BookViewerWindowController::startSoundtrackAudioPlayer(const PdfContentElement* element)
{
    if (!element)
        return;
    if (m_soundtrackAudioPlayer) {
        m_soundtrackAudioPlayer->stop();
        m_soundtrackAudioPlayer.reset();
    }
    const std::optional<QByteArray> data = soundDataForPdfContentElement(*element);
    if (!data)
        return;
    // Data that cannot be played leaves the slice silent; the chain goes on all the same.
    m_soundtrackAudioPlayer
        = m_audioPlayerFactory ? m_audioPlayerFactory(*data) : platform::Mp3AudioPlayer::fromData(*data);

    // The next element is found even when no player could be made, so the chain still goes on
    // after the stop timer.
    m_soundtrackNextElement = soundtrackElementFollowing(*element);
    if (m_soundtrackNextElement) {
        m_soundtrackDelayBeforeNext = !element->gaplessToFollow;
        const qint64 nextPage = m_soundtrackNextElement->pageNumberValue();
        // -1 when the next element is on the same page; otherwise its page number. Example: an
        // element on page 4 followed by one on page 5 gives 5.
        m_soundtrackNextPageNumber = nextPage == element->pageNumberValue() ? -1 : qint32(nextPage);
    }

    if (m_soundtrackAudioPlayer) {
        m_soundtrackAudioPlayer->setCurrentTime(element->soundFileBegin);
        m_soundtrackAudioPlayer->setEndTime(element->soundFileEnd);
        m_soundtrackAudioPlayer->setFollowingSlices(
            [this, queued = element]() mutable { return soundtrackSliceFollowing(queued); });
        // An output to continue is set only while soundtrackNextTimerFired activates a gapless
        // successor.
        if (m_soundtrackOutputToContinue)
            m_soundtrackAudioPlayer->playContinuing(m_soundtrackOutputToContinue);
        else
            m_soundtrackAudioPlayer->play();
    }
    // Kept so that soundtrackSliceTimeRanOut can measure what is left of the slice.
    m_soundtrackSliceEnd = element->soundFileEnd;
    // Example: a slice from 2.5 s to 4.0 s arms a 1500 ms timer.
    m_soundtrackStopTimer = std::make_unique<platform::OneShotTimer>(
        milliseconds(element->soundFileEnd - element->soundFileBegin), [this] { soundtrackSliceTimeRanOut(); });
    refreshAudioMenu();
}

const PdfContentElement* BookViewerWindowController::soundtrackElementFollowing(const PdfContentElement& element) const
{
    const std::vector<PdfContentElement>& elements = *m_soundtrackPdfContentElements;
    // position is the element's index in the list. An element that is last, or that does not sit
    // at its own position in this list, has no follower.
    const size_t position = size_t(element.position);
    if (position + 1 >= elements.size() || &elements[position] != &element)
        return nullptr;
    const PdfContentElement& next = elements[position + 1];
    // The same page, the following one or an earlier one: the chain goes on.
    return next.pageNumberValue() - qint64(element.pageNumberValue()) <= 1 ? &next : nullptr;
}

std::optional<platform::AudioSlice> BookViewerWindowController::soundtrackSliceFollowing(
    const PdfContentElement*& queued)
{
    // Only an element that follows without a pause plays on the same output.
    const PdfContentElement* next = queued->gaplessToFollow ? soundtrackElementFollowing(*queued) : nullptr;
    const std::optional<QByteArray> data = next ? soundDataForPdfContentElement(*next) : std::nullopt;
    if (!data)
        return std::nullopt;
    // queued advances only when the next element's sound data was found.
    queued = next;
    return platform::AudioSlice { *data, next->soundFileBegin, next->soundFileEnd };
}

void BookViewerWindowController::soundtrackSliceTimeRanOut()
{
    // The timer has measured the slice's length from its start; the slice ends once the output has played
    // its last frame, which a late start of the output or a slow sound server puts off.
    if (m_soundtrackAudioPlayer && m_soundtrackAudioPlayer->isPlaying()) {
        // Example: with the slice ending at 12.0 s and the player at 11.7 s, the timer is re-armed
        // for 300 ms.
        const double left = m_soundtrackSliceEnd - m_soundtrackAudioPlayer->currentTime();
        if (left > 0) {
            m_soundtrackStopTimer = std::make_unique<platform::OneShotTimer>(
                std::max(milliseconds(left), 1), [this] { soundtrackSliceTimeRanOut(); });
            return;
        }
    }
    soundtrackStopTimerFired();
}

void BookViewerWindowController::soundtrackStopTimerFired()
{
    const bool chainGoesOn = m_soundtrackNextElement != nullptr;
    // Without a pause the output plays on: it already holds the next element's slice.
    std::shared_ptr<platform::AudioStream> output
        = chainGoesOn && !m_soundtrackDelayBeforeNext && m_soundtrackAudioPlayer ? m_soundtrackAudioPlayer->output()
                                                                                 : nullptr;
    // During the pause the finished element stays outlined.
    stopSoundtrackAudioPlayerIfPlaying(chainGoesOn);
    if (!chainGoesOn)
        return;
    // Held until the next timer fires, when soundtrackNextTimerFired hands it on to the next
    // start.
    m_soundtrackGaplessOutput = std::move(output);
    m_soundtrackNextTimer = std::make_unique<platform::OneShotTimer>(
        m_soundtrackDelayBeforeNext ? pauseBeforeNext : gaplessBeforeNext, [this] { soundtrackNextTimerFired(); });
    refreshAudioMenu();
}

void BookViewerWindowController::soundtrackNextTimerFired()
{
    // The timer is released first, which also marks that no step of the chain is pending.
    m_soundtrackNextTimer.reset();
    if (!m_soundtrackNextElement)
        return;
    const PdfContentElement* next = std::exchange(m_soundtrackNextElement, nullptr);
    // Both values are taken and reset, so a later stop finds no element or page pending.
    const qint32 page = std::exchange(m_soundtrackNextPageNumber, -1);
    // The stop that activating the element runs leaves this output playing: the element's slice goes on it.
    m_soundtrackOutputToContinue = std::exchange(m_soundtrackGaplessOutput, nullptr);
    m_ui->pdfView->setActiveContentElement(next);
    // Cleared right after activation, so later starts open a fresh output.
    m_soundtrackOutputToContinue.reset();
    // A page beyond the book turns no page.
    if (page > 0)
        m_ui->pdfView->goToPage(page - 1);
}

void BookViewerWindowController::stopSoundtrackAudioPlayerIfPlaying(bool keepActiveElement)
{
    // The active element is cleared only when something was playing or pending.
    const bool anything = m_soundtrackStopTimer || m_soundtrackNextTimer || m_soundtrackAudioPlayer;
    m_soundtrackStopTimer.reset();
    m_soundtrackNextTimer.reset();
    m_soundtrackGaplessOutput.reset();
    if (m_soundtrackAudioPlayer) {
        m_soundtrackAudioPlayer->stop();
        m_soundtrackAudioPlayer.reset();
    }
    if (anything && !keepActiveElement && m_ui && m_ui->pdfView->hasActiveContentElement())
        m_ui->pdfView->setActiveContentElement(nullptr);
    refreshAudioMenu();
}

void BookViewerWindowController::stopSoundtrackForClosing()
{
    // Unlike stopSoundtrackAudioPlayerIfPlaying, this leaves the active element and the menu as
    // they are.
    stopReadingSelection();
    if (m_soundtrackAudioPlayer) {
        m_soundtrackAudioPlayer->stop();
        m_soundtrackAudioPlayer.reset();
    }
    m_soundtrackStopTimer.reset();
    m_soundtrackNextTimer.reset();
    m_soundtrackGaplessOutput.reset();
}

QToolButton* BookViewerWindowController::audioButton() const
{
    // Each audio accessor returns null once the UI is gone.
    return m_ui ? m_ui->audioButton : nullptr;
}

QWidget* BookViewerWindowController::audioMenu() const
{
    return m_ui ? m_ui->audioMenu : nullptr;
}

QLabel* BookViewerWindowController::audioMenuTextField() const
{
    return m_ui ? m_ui->audioMenuTextField : nullptr;
}

QComboBox* BookViewerWindowController::audioMenuPopupButton() const
{
    return m_ui ? m_ui->audioMenuPopupButton : nullptr;
}

QPushButton* BookViewerWindowController::audioMenuDownloadButton() const
{
    return m_ui ? m_ui->audioMenuDownloadButton : nullptr;
}

QPushButton* BookViewerWindowController::audioMenuStopButton() const
{
    return m_ui ? m_ui->audioMenuStopButton : nullptr;
}
