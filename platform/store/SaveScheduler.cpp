/*
 * Debounces saves. Each change restarts a quiet timer, but the save never waits past latestDelay
 * after the first unsaved change. Failed saves retry with a growing delay, and holds can postpone
 * a due save for up to longestHold. The caller reports each save's outcome through saveEnded.
 */
#include "platform/store/SaveScheduler.h"

#include "platform/ui/OneShotTimer.h"

#include <algorithm>

namespace platform
{

SaveScheduler::SaveScheduler(std::function<void()> save, QObject* parent)
    : QObject(parent)
    , m_save(std::move(save))
{
}

SaveScheduler::~SaveScheduler() = default;

void SaveScheduler::scheduleSave()
{
    // After a failure the next try comes at its own time: trying at every change would only fail as often.
    if (m_failures > 0 && m_timer)
        return;
    if (!m_timer)
        m_firstUnsaved.start();
    // If the first unsaved change was latestDelay minus 100 ms ago, the save comes within 100 ms;
    // once that moment has passed, the clamp makes it 0.
    const qint64 latest = latestDelay - m_firstUnsaved.elapsed();
    start(int(std::clamp<qint64>(latest, 0, quietDelay)));
}

void SaveScheduler::saveEnded(bool written)
{
    if (written) {
        m_failures = 0;
        m_timer.reset();
        m_heldSince.invalidate();
        return;
    }
    ++m_failures;
    // The delay doubles with each failure: the third waits four times firstRetryDelay. The shift
    // is capped at 15, and longestRetryDelay bounds the result.
    start(std::min(longestRetryDelay, firstRetryDelay << std::min(m_failures - 1, 15)));
}

void SaveScheduler::addHold(QObject* owner, std::function<bool()> held)
{
    m_holds.emplace_back(owner, std::move(held));
    // Holds of a destroyed owner are dropped, so held() stops consulting them.
    connect(owner, &QObject::destroyed, this,
        [this, owner] { std::erase_if(m_holds, [owner](const auto& hold) { return hold.first == owner; }); });
}

void SaveScheduler::start(int milliseconds)
{
    m_timer = std::make_unique<OneShotTimer>(milliseconds, [this] { fire(); });
}

void SaveScheduler::fire()
{
    // m_heldSince counts from the first firing a hold blocked; past longestHold the save goes
    // ahead.
    if (held()) {
        if (!m_heldSince.isValid())
            m_heldSince.start();
        if (m_heldSince.elapsed() < longestHold) {
            start(quietDelay);
            return;
        }
    }
    m_heldSince.invalidate();
    m_timer.reset();
    m_save();
}

bool SaveScheduler::held() const
{
    return std::any_of(m_holds.begin(), m_holds.end(), [](const auto& hold) { return hold.second(); });
}

} // namespace platform
