/*
 * Routes named notifications through the single posted signal. Each observer is a lambda connected
 * to that signal with its receiver as context, so every post reaches every observer, and the
 * lambda drops names it does not want.
 */
#include "platform/NotificationCenter.h"

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Allocated once and never deleted, so the centre is still there for observers that run during
    // program exit.
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

void NotificationCenter::post(const QString& name, const void* object)
{
    emit posted(name, object);
}

void NotificationCenter::postQueued(const QString& name, const void* object)
{
    // The name is captured by value, so a temporary passed in stays valid. The object pointer is
    // not owned and is handed over as it was when the deferred post runs.
    QMetaObject::invokeMethod(this, [this, name, object] { post(name, object); }, Qt::QueuedConnection);
}

QMetaObject::Connection NotificationCenter::addObserver(const QString& name, QObject* receiver,
                                                        std::function<void(const void*)> handler)
{
    return connect(this, &NotificationCenter::posted, receiver,
                   [name, handler = std::move(handler)](const QString& posted, const void* object) {
                       if (posted == name)
                           handler(object);
                   });
}

void NotificationCenter::removeObserver(QObject* receiver)
{
    // Drops every connection from this centre to receiver, whatever names it was observing.
    disconnect(this, nullptr, receiver, nullptr);
}

} // namespace platform
