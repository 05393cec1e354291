#include "platform/audio/SpeechService.h"

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <limits>

namespace platform
{

namespace
{

    // How long connecting may take (listing the voices can take seconds on a busy machine), how long the
    // service may take to begin reading what it was given, and to read it: more than a slow voice takes (a
    // few characters a second), with a margin for the sound to end.
    constexpr int startLimitMilliseconds = 60000;
    constexpr int beginLimitMilliseconds = 10000;
    constexpr int readingMarginMilliseconds = 5000;
    constexpr int slowCharactersPerSecond = 6;
    // How long closing waits for a connection that is in a call.
    constexpr int closeLimitMilliseconds = 2000;

    QLocale::Language languageOfTag(const QString& tag)
    {
        return QLocale::codeToLanguage(tag.section(QLatin1Char('-'), 0, 0));
    }

    // The voice language (a tag such as "nb" or "en-GB") for the first of the languages the service has: the
    // language alone where it has it, else the language's main country, else its first.
    QString voiceLanguageFor(const std::vector<QLocale::Language>& languages, const QStringList& voiceLanguages)
    {
        for (const QLocale::Language language : languages) {
            QStringList tags;
            for (const QString& tag : voiceLanguages)
                if (languageOfTag(tag) == language)
                    tags.append(tag);
            if (tags.isEmpty())
                continue;
            const QString alone = QLocale::languageToCode(language);
            const QString mainCountry
                = alone + QLatin1Char('-') + QLocale::territoryToCode(QLocale(language).territory());
            for (const QString& preferred : { alone, mainCountry })
                for (const QString& tag : std::as_const(tags))
                    if (tag.compare(preferred, Qt::CaseInsensitive) == 0)
                        return tag;
            return tags.front();
        }
        return {};
    }

} // namespace

SpeechService::SpeechService(QString socketPath)
    : m_socketPath(std::move(socketPath))
{
    for (QTimer* watchdog : { &m_startWatchdog, &m_speechWatchdog }) {
        watchdog->setSingleShot(true);
        connect(watchdog, &QTimer::timeout, this, &SpeechService::watchdogFired);
    }
}

SpeechService::~SpeechService()
{
    if (!m_thread)
        return;
    QMetaObject::invokeMethod(
        m_connection,
        [connection = m_connection] {
            connection->close();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    // A connection held in a call by a service that does not answer is left to end with the process: a
    // thread destroyed while it runs would end the process at once.
    if (m_thread->wait(QDeadlineTimer(closeLimitMilliseconds))) {
        delete m_connection;
        delete m_thread;
    }
}

void SpeechService::start()
{
    // One that does not respond is connected to anew by the next text.
    if (m_availability == Availability::Starting || m_availability == Availability::Available
        || m_availability == Availability::NotResponding)
        return;
    if (!m_thread) {
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("speech"));
        m_connection = new SpeechConnection(m_socketPath);
        m_connection->moveToThread(m_thread);
        connect(m_connection, &SpeechConnection::opened, this, &SpeechService::opened);
        connect(m_connection, &SpeechConnection::failed, this, &SpeechService::failed);
        connect(m_connection, &SpeechConnection::event, this, &SpeechService::event);
        m_thread->start();
    }
    m_availability = Availability::Starting;
    QMetaObject::invokeMethod(m_connection, &SpeechConnection::open, Qt::QueuedConnection);
    m_startWatchdog.start(startLimitMilliseconds);
    emit changed();
}

SpeechService::Request SpeechService::say(const QString& text, const std::vector<QLocale::Language>& languages)
{
    if (m_availability == Availability::NoService || m_availability == Availability::NoVoice)
        return 0;
    m_state = State::Waiting;
    ++m_request;
    m_sent = false;
    m_text = text;
    m_languages = languages;
    m_voiceLanguage.clear();
    if (m_availability == Availability::Available || m_availability == Availability::NotResponding) {
        // The connection connects anew when it lost the service.
        m_availability = Availability::Available;
        send();
    } else {
        start();
    }
    emit changed();
    return m_request;
}

void SpeechService::send()
{
    m_sent = true;
    m_voiceLanguage = voiceLanguageFor(m_languages, m_voiceLanguages);
    QMetaObject::invokeMethod(
        m_connection,
        [connection = m_connection, request = m_request, text = m_text, language = m_voiceLanguage] {
            connection->say(request, text, language);
        },
        Qt::QueuedConnection);
    m_speechWatchdog.start(beginLimitMilliseconds);
}

void SpeechService::stop()
{
    if (m_state == State::Silent)
        return;
    if (m_sent)
        QMetaObject::invokeMethod(m_connection, &SpeechConnection::cancel, Qt::QueuedConnection);
    becomeSilent();
}

void SpeechService::becomeSilent()
{
    m_speechWatchdog.stop();
    m_state = State::Silent;
    m_sent = false;
    emit changed();
}

void SpeechService::opened(const QStringList& voiceLanguages)
{
    m_startWatchdog.stop();
    m_voiceLanguages = voiceLanguages;
    m_availability = Availability::Available;
    if (m_state == State::Waiting && !m_sent)
        send();
    emit changed();
}

void SpeechService::failed(SpeechConnection::Failure failure)
{
    m_startWatchdog.stop();
    m_availability = failure == SpeechConnection::Failure::NoVoice ? Availability::NoVoice : Availability::NoService;
    if (m_state != State::Silent)
        becomeSilent();
    else
        emit changed();
}

void SpeechService::event(Request request, SpeechConnection::Event event)
{
    if (request != m_request || !m_sent)
        return;
    if (event == SpeechConnection::Event::Began) {
        m_state = State::Reading;
        m_speechWatchdog.start(
            int(std::min<qint64>(readingMarginMilliseconds + m_text.size() * 1000 / slowCharactersPerSecond,
                std::numeric_limits<int>::max())));
        emit changed();
        return;
    }
    becomeSilent();
}

void SpeechService::watchdogFired()
{
    // A connection that is still connecting may answer yet, and be used then. One that was given a text and
    // did not read it closes: the service may keep what it was given, and the next text connects anew.
    m_startWatchdog.stop();
    if (m_sent)
        QMetaObject::invokeMethod(m_connection, &SpeechConnection::close, Qt::QueuedConnection);
    m_availability = Availability::NotResponding;
    becomeSilent();
}

} // namespace platform
