#pragma once

#include "platform/audio/SpeechConnection.h"

#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <vector>

class QThread;

namespace platform
{

// The desktop's speech service, reading a text aloud, as the interface's thread sees it: nothing here waits
// for the service. The connection lives on a thread of its own (SpeechConnection): connecting and listing
// the voices takes seconds, and a service can stop answering. A watchdog stands in for an answer that does
// not come: a service that has no sound to play through starts reading and never ends, and then counts as
// not responding, and the next text connects anew. Stopping silences only this program's speech.
class SpeechService : public QObject
{
    Q_OBJECT
public:
    enum class Availability {
        NotStarted,
        // Connecting and listing the voices.
        Starting,
        Available,
        // No service runs, and none could be started.
        NoService,
        // The service has no voice to read with.
        NoVoice,
        // The service did not connect in time, or did not read what it was given within the time that it
        // takes; the next text tries again.
        NotResponding,
    };
    enum class State {
        Silent,
        // Given a text, not reading it yet: connecting, or after another program's speech.
        Waiting,
        Reading,
    };
    using Request = quint64;

    // The desktop's own service; tests give the socket of a service of their own.
    explicit SpeechService(QString socketPath = {});
    ~SpeechService() override;
    SpeechService(const SpeechService&) = delete;
    SpeechService& operator=(const SpeechService&) = delete;

    Availability availability() const { return m_availability; }
    // Connects in the background; again after the service was found missing. Nothing while it connects, is
    // connected or does not respond.
    void start();

    // Reads the text in place of what it reads: in a voice of the first of the languages that the service
    // has a voice for (the service's own choice when it has none of them). Starts the service when not started or
    // not responding; while it starts, the text waits. Nothing when it has no service or no voice: 0.
    Request say(const QString& text, const std::vector<QLocale::Language>& languages);
    // Silences what it reads or was about to read.
    void stop();

    State state() const { return m_state; }
    // The request being read or waiting; 0 when silent.
    Request request() const { return m_state == State::Silent ? 0 : m_request; }
    // The last text given, and the language of the voice chosen for it (empty: the default voice).
    const QString& text() const { return m_text; }
    const QString& voiceLanguage() const { return m_voiceLanguage; }

signals:
    void changed();

private:
    void opened(const QStringList& voiceLanguages);
    void failed(SpeechConnection::Failure failure);
    void event(Request request, SpeechConnection::Event event);
    // Hands the waiting text to the connection.
    void send();
    void watchdogFired();
    void becomeSilent();

    QString m_socketPath;
    QThread* m_thread = nullptr;
    SpeechConnection* m_connection = nullptr;
    Availability m_availability = Availability::NotStarted;
    QStringList m_voiceLanguages;

    State m_state = State::Silent;
    Request m_request = 0;
    bool m_sent = false;
    QString m_text;
    std::vector<QLocale::Language> m_languages;
    QString m_voiceLanguage;
    QTimer m_startWatchdog;
    QTimer m_speechWatchdog;
};

} // namespace platform
