/*
 * Reads the reader's selected text aloud through the application's shared speech service, on
 * Ctrl+D to start and Ctrl+Shift+D to stop, and writes the audio menu's text for the selected-text
 * mode. actionReadSelection checks the mode, the selection and the service's availability, then
 * passes the text with a list of preferred languages to say() and keeps the request id it returns.
 * isReadingSelection compares that id with the service's current request, so only
 * stopReadingSelection limits itself to this window's speech. The service's changed signal
 * refreshes the menu, whose text selectedTextModeText builds from the availability, that id and
 * m_readAloudWithoutSelection, a flag set by a read attempt and cleared when the mode changes.
 */
#include "viewer/BookViewerWindowController.h"

#include "app/AppDelegate.h"
#include "model/Book.h"
#include "platform/audio/SpeechService.h"
#include "ui_BookViewerWindow.h"
#include "viewer/ModPDFView.h"

#include <QAction>
#include <QKeySequence>

#include <utility>

namespace
{

using Availability = platform::SpeechService::Availability;

// The language of an edition as the service names it: in Norwegian ("Bokmål", "Engelsk"), as a code ("nb")
// or in English.
QLocale::Language languageOfEdition(const QString& name)
{
    // Keys are written already lower case, because the edition's name is case-folded before it is
    // compared with them.
    static const std::pair<const char*, QLocale::Language> norwegianNames[] = {
        { "bokmål", QLocale::NorwegianBokmal },
        { "norsk", QLocale::NorwegianBokmal },
        { "norsk bokmål", QLocale::NorwegianBokmal },
        { "nynorsk", QLocale::NorwegianNynorsk },
        { "norsk nynorsk", QLocale::NorwegianNynorsk },
        { "samisk", QLocale::NorthernSami },
        { "nordsamisk", QLocale::NorthernSami },
        { "lulesamisk", QLocale::LuleSami },
        { "sørsamisk", QLocale::SouthernSami },
        { "engelsk", QLocale::English },
        { "tysk", QLocale::German },
        { "fransk", QLocale::French },
        { "spansk", QLocale::Spanish },
        { "svensk", QLocale::Swedish },
        { "dansk", QLocale::Danish },
        { "finsk", QLocale::Finnish },
        { "islandsk", QLocale::Icelandic },
        { "italiensk", QLocale::Italian },
        { "latin", QLocale::Latin },
    };
    // Trimming and case folding make " Engelsk" and "ENGELSK" both become "engelsk", which gives
    // English.
    const QString key = name.trimmed().toCaseFolded();
    for (const auto& [norwegian, language] : norwegianNames)
        if (key == QString::fromUtf8(norwegian))
            return language;
    // A language code such as "nb" is tried next; an unknown code gives AnyLanguage and the search
    // goes on.
    if (const QLocale::Language coded = QLocale::codeToLanguage(key); coded != QLocale::AnyLanguage)
        return coded;
    // Last, every QLocale language is tried by its English name, case-folded, so "german" gives
    // German.
    for (int language = QLocale::AnyLanguage + 1; language <= QLocale::LastLanguage; ++language)
        if (QLocale::languageToString(QLocale::Language(language)).toCaseFolded() == key)
            return QLocale::Language(language);
    // A name matched by none of the three searches gives AnyLanguage.
    return QLocale::AnyLanguage;
}

} // namespace

void BookViewerWindowController::connectSpeechActions()
{
    // Each action is owned by and added to the window, so its shortcut works wherever the focus is
    // in that window.
    const auto onKeys = [this](const QKeySequence& keys, void (BookViewerWindowController::*command)()) {
        auto* action = new QAction(window());
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, command);
        window()->addAction(action);
    };
    onKeys(QKeySequence(Qt::CTRL | Qt::Key_D), &BookViewerWindowController::actionReadSelection);
    onKeys(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D), &BookViewerWindowController::actionStopReadingSelection);
    // Any change in the service's state, such as speech starting or ending, rewrites the audio
    // menu.
    connect(AppDelegate::shared()->speechService(), &platform::SpeechService::changed, this,
        [this] { refreshAudioMenu(); });
}

void BookViewerWindowController::actionReadSelection()
{
    // The keys of the audio menu's second mode, where the audio button is: in the page view.
    if (m_closed || !m_ui || !m_ui->audioButton->isVisibleTo(window())
        || m_ui->audioMenuPopupButton->currentIndex() == 0)
        return;
    platform::SpeechService* speech = AppDelegate::shared()->speechService();
    const QString text = m_ui->pdfView->currentSelection().readingText();
    const Availability availability = speech->availability();
    // Whitespace alone counts as no selection; the flag is kept so the menu text can say why
    // nothing was read.
    m_readAloudWithoutSelection = text.trimmed().isEmpty();
    // Only a missing service or voice stops the read here; any other availability goes on to
    // say().
    if (m_readAloudWithoutSelection || availability == Availability::NoService
        || availability == Availability::NoVoice) {
        // The menu tells why nothing is read.
        if (!m_ui->audioMenu->isVisible())
            showAudioMenu();
        // Refreshed even when the menu was already open, so its text follows the new flag.
        refreshAudioMenu();
        return;
    }
    stopSoundtrackAudioPlayerIfPlaying(false);
    // Languages in order of preference: the edition's own language when there is a book, then
    // Bokmål in every case.
    std::vector<QLocale::Language> languages;
    if (const Book* edition = book())
        languages.push_back(languageOfEdition(edition->language()));
    // The program's own language for an edition whose language has no voice.
    languages.push_back(QLocale::NorwegianBokmal);
    // The request id is what isReadingSelection later matches against the service's current
    // request.
    m_selectionSpeech = speech->say(text, languages);
    refreshAudioMenu();
}

// Stops whatever the service is speaking, whether or not this window asked for it.
void BookViewerWindowController::actionStopReadingSelection()
{
    AppDelegate::shared()->speechService()->stop();
}

// Unlike the Ctrl+Shift+D command, this stops the service only while it speaks this window's
// request.
void BookViewerWindowController::stopReadingSelection()
{
    if (isReadingSelection())
        AppDelegate::shared()->speechService()->stop();
}

bool BookViewerWindowController::isReadingSelection() const
{
    // A zero id never counts as this window's request, even if the service reports zero.
    return m_selectionSpeech != 0 && AppDelegate::shared()->speechService()->request() == m_selectionSpeech;
}

void BookViewerWindowController::readAloudModeChanged()
{
    stopReadingSelection();
    // Cleared so that the hint about a missing selection does not carry over into the next mode.
    m_readAloudWithoutSelection = false;
    // The service gets ready while the reader selects; one found missing is looked for again.
    if (m_ui->audioMenuPopupButton->currentIndex() != 0)
        AppDelegate::shared()->speechService()->start();
}

// Checked in this order: a missing service or voice, an unanswered request that is no longer being
// read, a failed read without a selection, then the plain instructions.
QString BookViewerWindowController::selectedTextModeText() const
{
    const platform::SpeechService* speech = AppDelegate::shared()->speechService();
    switch (speech->availability()) {
    case Availability::NoService:
        return QStringLiteral("Markert tekst kan ikke leses opp fordi talesyntese mangler: installer pakkene "
                              "speech-dispatcher og speech-dispatcher-espeak-ng, og velg Markert tekst på nytt.");
    case Availability::NoVoice:
        return QStringLiteral("Markert tekst kan ikke leses opp fordi talesyntesen ikke har noen stemme: installer "
                              "pakken speech-dispatcher-espeak-ng, og velg Markert tekst på nytt.");
    case Availability::NotResponding:
        // While this window's request is still current, a non-responding service gets the ordinary
        // text instead.
        if (!isReadingSelection())
            return QStringLiteral(
                "Talesyntesen svarte ikke, så teksten ble ikke lest opp: sjekk at lyden virker, og trykk Ctrl+D for å "
                "prøve igjen.");
        break;
    default:
        break;
    }
    if (m_readAloudWithoutSelection)
        return QStringLiteral("Ingen tekst er markert. Marker ønsket tekst først, og trykk så Ctrl+D.");
    return QStringLiteral("Marker ønsket tekst. Trykk Ctrl+D for å starte. Trykk Ctrl+Shift+D for å stoppe.");
}
