#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace platform {

// The default notification centre: named notifications with an optional object, delivered
// synchronously to every observer; an observer is removed when its receiver is destroyed.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    static NotificationCenter& defaultCenter();

    void post(const QString& name, const void* object = nullptr);
    // Posts after the current call has returned.
    void postQueued(const QString& name, const void* object = nullptr);

    QMetaObject::Connection addObserver(const QString& name, QObject* receiver,
                                        std::function<void(const void* object)> handler);
    void removeObserver(QObject* receiver);

signals:
    void posted(const QString& name, const void* object);

private:
    NotificationCenter() = default;
};

} // namespace platform
