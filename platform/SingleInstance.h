#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace platform
{

// One running program per key (a user's store): the first start holds a lock and listens on a local socket,
// both in the user's runtime folder and reachable by that user alone; a later start asks it to come to the
// front and ends. A lock or a socket left by a run that crashed is taken over: the lock names a process that
// no longer runs.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(const QString& key, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Whether this is the first start; it then listens for the later ones until it goes. Without a runtime
    // folder to hold the lock in, every start counts as the first.
    bool listen();
    // Asks the first start to come to the front; whether it answered within the time.
    bool handOver(int milliseconds = 5000);

    // Where the first start listens.
    QString socketPath() const;
    QString lockPath() const;

signals:
    // A later start asked this one to come to the front.
    void activationRequested();

private:
    void answer();

    QString m_name;
    QLockFile m_lock;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace platform
