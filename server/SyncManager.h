#pragma once

#include <QObject>

class ManagerDelegate;

// Brings the signed-in user's library up to date with the service, one synchronisation at a time.
class SyncManager : public QObject {
    Q_OBJECT
public:
    explicit SyncManager(ManagerDelegate* delegate);

    ManagerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ManagerDelegate* delegate) { m_delegate = delegate; }

private:
    ManagerDelegate* m_delegate;
};
