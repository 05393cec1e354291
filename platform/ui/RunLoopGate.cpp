/*
 * Counts nested modal loops and, while any is up, holds default-mode deliveries and object
 * releases, then drains both from a single queued flush after the outermost loop returns. runModal
 * raises the depth, and its guard lowers it and schedules the flush at zero. deliver and
 * releaseLater add to the held lists, and flush runs the releases first and then the deliveries in
 * order of arrival. endModalLoops sets the ending flag that each entry point checks.
 */
#include "platform/ui/RunLoopGate.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

namespace platform {

RunLoopGate& RunLoopGate::instance()
{
    static RunLoopGate* gate = new RunLoopGate;
    return *gate;
}

int RunLoopGate::runModal(const std::function<int()>& loop)
{
    if (m_ending)
        return 0;
    ++m_depth;
    // The depth is lowered in a destructor, so it also drops when loop() throws. The last loop out
    // only queues the flush, so nothing held runs inside the caller's stack.
    struct Lower {
        RunLoopGate* gate;
        ~Lower()
        {
            if (--gate->m_depth == 0)
                gate->scheduleFlush();
        }
    } lower{this};
    return loop();
}

void RunLoopGate::endModalLoops()
{
    m_ending = true;
    m_held.clear();
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        // A window that refuses to close leaves the ones below it as they are.
        if (QApplication::activeModalWidget() == modal)
            break;
    }
}

void RunLoopGate::deliver(RunLoopMode mode, QObject* guard, std::function<void()> delivery)
{
    if (m_ending)
        return;
    // A default delivery runs at once only when no loop is up and nothing is held, so it never
    // overtakes earlier held ones.
    if (mode == RunLoopMode::ModalPanel || (m_depth == 0 && m_held.empty())) {
        delivery();
        return;
    }
    m_held.push_back(Held{guard, guard != nullptr, std::move(delivery)});
    // scheduleFlush ignores a request while one is already queued, so this only makes sure one is
    // pending.
    if (m_depth == 0)
        scheduleFlush();
}

void RunLoopGate::singleShot(int milliseconds, QObject* guard, std::function<void()> fire)
{
    QPointer<QObject> target(guard);
    const bool guarded = guard != nullptr;
    // The guard is checked here, when the timer fires, and again in flush if the call is held.
    QTimer::singleShot(milliseconds, this, [this, target, guarded, fire = std::move(fire)]() mutable {
        if (guarded && !target)
            return;
        deliver(RunLoopMode::Default, target.data(), std::move(fire));
    });
}

void RunLoopGate::releaseLater(QObject* object)
{
    if (!object)
        return;
    if (m_depth == 0) {
        object->deleteLater();
        return;
    }
    m_releases.emplace_back(object);
}

void RunLoopGate::scheduleFlush()
{
    if (m_flushScheduled)
        return;
    m_flushScheduled = true;
    QMetaObject::invokeMethod(this, [this] { flush(); }, Qt::QueuedConnection);
}

void RunLoopGate::flush()
{
    m_flushScheduled = false;
    // A flush that was queued before a new modal loop started does nothing; that loop's end
    // schedules another.
    if (m_depth > 0)
        return;
    // Both lists are swapped out before anything runs, so entries added during this flush go to
    // fresh lists and wait for the next one.
    auto releases = std::exchange(m_releases, {});
    for (auto& object : releases)
        if (object)
            object->deleteLater();
    // A delivery may itself run a modal loop; what arrives meanwhile is held again and flushed
    // after the rest of this batch, so the order of arrival is kept.
    auto held = std::exchange(m_held, {});
    for (auto& item : held) {
        if (m_ending)
            return;
        if (item.guarded && !item.guard)
            continue;
        item.delivery();
    }
}

} // namespace platform
