#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace platform
{

namespace
{

    const QByteArray activateRequest = "activate\n";
    const QByteArray activateAnswer = "ok\n";
    // A later start that sends more than this without a line is no later start of ours.
    constexpr qint64 longestRequest = 64;

    QString runtimeFolder()
    {
        // Qt makes sure it is the user's own, with no access for others, or gives none.
        return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    }

} // namespace

SingleInstance::SingleInstance(const QString& key, QObject* parent)
    : QObject(parent)
    , m_name(QStringLiteral("lesora-")
          + QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16)))
    , m_lock(lockPath())
{
    // A first start runs for hours: only a lock whose process has gone is stale, never an old one.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    // The socket goes before the lock, so that a start that finds the lock free finds no socket of this one.
    m_server.reset();
}

QString SingleInstance::socketPath() const
{
    return runtimeFolder() + QLatin1Char('/') + m_name + QStringLiteral(".socket");
}

QString SingleInstance::lockPath() const
{
    return runtimeFolder() + QLatin1Char('/') + m_name + QStringLiteral(".lock");
}

bool SingleInstance::listen()
{
    if (runtimeFolder().isEmpty()) {
        qWarning("No runtime folder: a second start of the program is not noticed");
        return true;
    }
    if (!m_lock.tryLock(0))
        return m_lock.error() != QLockFile::LockFailedError;
    // Whatever socket is there was left by a start that has ended: the lock is this one's.
    QLocalServer::removeServer(socketPath());
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] { answer(); });
    if (!m_server->listen(socketPath()))
        qWarning("A second start of the program cannot reach this one: %s", qPrintable(m_server->errorString()));
    return true;
}

void SingleInstance::answer()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > longestRequest)
                    socket->abort();
                return;
            }
            const bool activate = socket->readLine(longestRequest + 1) == activateRequest;
            if (activate)
                socket->write(activateAnswer);
            socket->disconnectFromServer();
            if (activate)
                emit activationRequested();
        });
    }
}

bool SingleInstance::handOver(int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    // The first start may hold the lock a moment before it listens.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (!socket.waitForConnected(int(deadline.remainingTime()))) {
            QThread::msleep(50);
            continue;
        }
        socket.write(activateRequest);
        QByteArray answer;
        while (!answer.endsWith('\n') && answer.size() <= longestRequest
            && socket.waitForReadyRead(int(deadline.remainingTime())))
            answer += socket.readAll();
        return answer == activateAnswer;
    }
    return false;
}

} // namespace platform
