/*
 * Starts a sound server and speech-dispatcher of its own as child processes in a temporary runtime
 * folder, and points this process's environment at them while the object lives. The constructor
 * saves SPEECHD_ADDRESS and PULSE_SERVER, then starts the sound server first when a null sink is
 * asked for, and then the speech service, each time waiting for its socket. The destructor stops
 * both and restores the two variables.
 */
#include "tests/support/PrivateSpeechService.h"

#include <QFileInfo>
#include <QTest>

namespace
{

constexpr int startLimitMilliseconds = 20000;

bool waitForSocket(const QString& path, const QProcess& process)
{
    // Stops waiting early once the process has exited; it succeeds only if the socket file exists,
    // within twenty seconds at most.
    return QTest::qWaitFor([&] { return QFileInfo(path).exists() || process.state() == QProcess::NotRunning; },
               startLimitMilliseconds)
        && QFileInfo(path).exists();
}

std::optional<QByteArray> environmentVariable(const char* name)
{
    return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
}

void end(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    // A speech service whose sound has nowhere to go does not end on TERM.
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

} // namespace

PrivateSpeechService::PrivateSpeechService(Sound sound)
    : m_oldAddress(environmentVariable("SPEECHD_ADDRESS"))
    , m_oldPulseServer(environmentVariable("PULSE_SERVER"))
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Both children keep their sockets and state in the temporary folder.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    // Off any session bus, where a sound server of the session may hold the name that this one would take.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    const QString pulseSocket = m_runtime.filePath(QStringLiteral("pulse/native"));
    environment.insert(QStringLiteral("PULSE_SERVER"),
        QStringLiteral("unix:")
            + (sound == Sound::NullSink ? pulseSocket : m_runtime.filePath(QStringLiteral("none"))));
    for (QProcess* process : { &m_pulse, &m_speech }) {
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::MergedChannels);
    }
    if (sound == Sound::NullSink) {
        m_pulse.start(QStringLiteral("pulseaudio"),
            { QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
                QStringLiteral("--load=module-native-protocol-unix"),
                QStringLiteral("--load=module-null-sink sink_name=nullsink"),
                QStringLiteral("--load=module-always-sink") });
        // If the sound server does not come up, the speech service is not started and the
        // environment stays as it was, so isRunning() reports false.
        if (!waitForSocket(pulseSocket, m_pulse))
            return;
        qputenv("PULSE_SERVER", (QStringLiteral("unix:") + pulseSocket).toLocal8Bit());
    }
    m_speech.start(QStringLiteral("speech-dispatcher"),
        { QStringLiteral("--run-single"), QStringLiteral("--timeout"), QStringLiteral("0"),
            QStringLiteral("--communication-method"), QStringLiteral("unix_socket"), QStringLiteral("--socket-path"),
            socketPath() });
    // SPEECHD_ADDRESS changes only once the socket exists.
    if (waitForSocket(socketPath(), m_speech))
        qputenv("SPEECHD_ADDRESS", (QStringLiteral("unix_socket:") + socketPath()).toLocal8Bit());
}

PrivateSpeechService::~PrivateSpeechService()
{
    // The speech service ends before the sound server it sends to.
    end(m_speech);
    end(m_pulse);
    for (const auto& [name, old] :
        { std::pair { "SPEECHD_ADDRESS", m_oldAddress }, { "PULSE_SERVER", m_oldPulseServer } }) {
        // Variables that were unset before construction are unset again.
        if (old)
            qputenv(name, *old);
        else
            qunsetenv(name);
    }
}

bool PrivateSpeechService::isRunning() const
{
    return m_speech.state() == QProcess::Running && QFileInfo(socketPath()).exists();
}

QString PrivateSpeechService::log()
{
    // Returns the output of both children, speech service first, since the channels are merged.
    return QString::fromLocal8Bit(m_speech.readAll() + m_pulse.readAll());
}
