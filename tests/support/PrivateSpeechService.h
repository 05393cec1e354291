#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <optional>

// A speech service of the test's own, so that tests side by side neither hear nor cancel each other:
// speech-dispatcher with espeak-ng in a throw-away runtime folder, its sound going to a PulseAudio of its own
// whose only sink is a null sink, or to no sound server at all. While it lives, speech clients of this
// process that take the desktop's address (SPEECHD_ADDRESS) reach it, and so do sound clients
// (PULSE_SERVER): a recorder of the null sink's monitor hears what it says.
class PrivateSpeechService
{
public:
    enum class Sound { NullSink, None };

    explicit PrivateSpeechService(Sound sound = Sound::NullSink);
    ~PrivateSpeechService();
    PrivateSpeechService(const PrivateSpeechService&) = delete;
    PrivateSpeechService& operator=(const PrivateSpeechService&) = delete;

    // Whether the service listens on its socket; what it and the sound server wrote when not.
    bool isRunning() const;
    QString log();
    QString socketPath() const { return m_runtime.filePath(QStringLiteral("speechd.sock")); }

private:
    QTemporaryDir m_runtime;
    QProcess m_pulse;
    QProcess m_speech;
    std::optional<QByteArray> m_oldAddress;
    std::optional<QByteArray> m_oldPulseServer;
};
