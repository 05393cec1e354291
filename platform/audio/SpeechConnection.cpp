#include "platform/audio/SpeechConnection.h"

#include <QCoreApplication>
#include <QSet>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace platform
{

namespace
{

    // The connection that the library's notification threads report to: the one connected last.
    std::atomic<SpeechConnection*> listening = nullptr;

} // namespace

SpeechConnection::SpeechConnection(QString socketPath)
    : m_socketPath(std::move(socketPath))
{
}

SpeechConnection::~SpeechConnection()
{
    close();
}

void SpeechConnection::open()
{
    if (!m_connection && !connectToService()) {
        emit failed(Failure::NoService);
        return;
    }
    // Listing the voices keeps the service busy for a second or more: it has thousands.
    QStringList languages;
    if (SPDVoice** voices = spd_list_synthesis_voices(m_connection)) {
        QSet<QString> seen;
        for (SPDVoice** voice = voices; *voice; ++voice) {
            const QString language = QString::fromUtf8((*voice)->language);
            if (!language.isEmpty() && !seen.contains(language)) {
                seen.insert(language);
                languages.append(language);
            }
        }
        free_spd_voices(voices);
    }
    if (languages.isEmpty()) {
        close();
        emit failed(Failure::NoVoice);
        return;
    }
    emit opened(languages);
}

void SpeechConnection::say(quint64 request, const QString& text, const QString& language)
{
    cancel();
    m_request = request;
    m_message = m_connection ? send(text, language) : -1;
    // A service that went away since (it was stopped or it crashed) is started and asked once more.
    if (m_message < 0) {
        close();
        if (connectToService())
            m_message = send(text, language);
    }
    if (m_message < 0) {
        close();
        emit failed(Failure::NoService);
    }
}

int SpeechConnection::send(const QString& text, const QString& language)
{
    // Each call waits for the service's answer: the language only when it changes.
    if (!language.isEmpty() && language != m_language) {
        if (spd_set_language(m_connection, language.toUtf8().constData()) != 0)
            return -1;
        m_language = language;
    }
    return spd_say(m_connection, SPD_TEXT, text.toUtf8().constData());
}

void SpeechConnection::cancel()
{
    if (m_connection)
        spd_cancel(m_connection);
    m_message = -1;
}

void SpeechConnection::close()
{
    if (!m_connection)
        return;
    cancel();
    // Ends the library's notification thread too.
    spd_close(m_connection);
    m_connection = nullptr;
    m_language.clear();
    SpeechConnection* self = this;
    listening.compare_exchange_strong(self, nullptr);
}

bool SpeechConnection::connectToService()
{
    char* error = nullptr;
    SPDConnectionAddress* address = nullptr;
    if (!m_socketPath.isEmpty()) {
        address = static_cast<SPDConnectionAddress*>(std::calloc(1, sizeof(SPDConnectionAddress)));
        address->method = SPD_METHOD_UNIX_SOCKET;
        address->unix_socket_name = strdup(m_socketPath.toLocal8Bit().constData());
    }
    const QByteArray client = QCoreApplication::applicationName().toUtf8();
    // The desktop's own service is started when it does not run, as every program of the desktop does.
    m_connection = spd_open2(client.isEmpty() ? "reader" : client.constData(), "selection", nullptr, SPD_MODE_THREADED,
        address, address == nullptr, &error);
    if (address)
        SPDConnectionAddress__free(address);
    std::free(error);
    if (!m_connection)
        return false;
    listening = this;
    m_connection->callback_begin = notified;
    m_connection->callback_end = notified;
    m_connection->callback_cancel = notified;
    if (spd_set_notification_on(m_connection, SPD_BEGIN) != 0 || spd_set_notification_on(m_connection, SPD_END) != 0
        || spd_set_notification_on(m_connection, SPD_CANCEL) != 0) {
        close();
        return false;
    }
    return true;
}

void SpeechConnection::notified(size_t message, size_t, SPDNotificationType type)
{
    SpeechConnection* connection = listening;
    if (!connection)
        return;
    const Event event = type == SPD_EVENT_BEGIN ? Event::Began
        : type == SPD_EVENT_END                 ? Event::Ended
                                                : Event::Cancelled;
    // On the library's thread: the connection hears of it on its own, after the call that sent the message
    // has returned its number.
    QMetaObject::invokeMethod(
        connection, [connection, message, event] { connection->notification(int(message), event); },
        Qt::QueuedConnection);
}

void SpeechConnection::notification(int message, Event event)
{
    if (message != m_message || m_message < 0)
        return;
    if (event != Event::Began)
        m_message = -1;
    emit this->event(m_request, event);
}

} // namespace platform
