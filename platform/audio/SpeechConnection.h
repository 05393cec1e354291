#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <libspeechd.h>

namespace platform
{

// One connection to the desktop's speech service (speech-dispatcher) through its client library, living on a
// thread of its own: each of its calls waits for the service's answer, which a service that is starting or
// stuck may be slow to give. What it says is read as text, after the speech of higher priority that other
// programs (a screen reader) may send, and cancelling cancels only its own messages. One in a process: the
// library's notifications do not name their connection, and go to the one connected last.
class SpeechConnection : public QObject
{
    Q_OBJECT
public:
    enum class Failure { NoService, NoVoice };
    Q_ENUM(Failure)
    enum class Event { Began, Ended, Cancelled };
    Q_ENUM(Event)

    // The service at that socket, or with none the desktop's own, started when it does not run.
    explicit SpeechConnection(QString socketPath);
    ~SpeechConnection() override;
    SpeechConnection(const SpeechConnection&) = delete;
    SpeechConnection& operator=(const SpeechConnection&) = delete;

    // These run on the connection's thread.
    // Connects and lists the languages of the service's voices: opened() or failed().
    void open();
    // Reads the text in the language's voice (none: the language set before, at first the service's default) in
    // place of what it reads; what happens to it is told by event() under the request's number.
    void say(quint64 request, const QString& text, const QString& language);
    // Stops what it reads, or is about to read, and nothing of other programs.
    void cancel();
    void close();

signals:
    void opened(const QStringList& voiceLanguages);
    void failed(platform::SpeechConnection::Failure failure);
    void event(quint64 request, platform::SpeechConnection::Event event);

private:
    static void notified(size_t message, size_t client, SPDNotificationType type);
    void notification(int message, Event event);
    bool connectToService();
    // Sends the text; the message's number, or -1.
    int send(const QString& text, const QString& language);

    QString m_socketPath;
    SPDConnection* m_connection = nullptr;
    // The language set on the connection; none: the service's default.
    QString m_language;
    // The message it reads or is about to read, and the request it reads for.
    int m_message = -1;
    quint64 m_request = 0;
};

} // namespace platform
