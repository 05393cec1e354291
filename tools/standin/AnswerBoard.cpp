/*
 * Keeps the per-path scripts, trickle intervals and holds behind one mutex, with one condition
 * variable that wakes both sides of a hold. A server thread calls waitWhileHeld, which counts
 * itself in m_waiting and sleeps. The test thread watches those waiters through waitUntilHeld or
 * heldCount, then lets them go with release or close.
 */
#include "tools/standin/AnswerBoard.h"

namespace standin
{

void AnswerBoard::script(const QString& path, const Answer& answer)
{
    std::lock_guard lock(m_mutex);
    m_scripts[path] = answer;
}

void AnswerBoard::clearScript(const QString& path)
{
    std::lock_guard lock(m_mutex);
    // Dropping the script also drops its trickle, so a later script of the path starts untrickled.
    m_scripts.erase(path);
    m_trickles.erase(path);
}

void AnswerBoard::clearScripts()
{
    std::lock_guard lock(m_mutex);
    m_scripts.clear();
    m_trickles.clear();
}

std::optional<Answer> AnswerBoard::scripted(const QString& path) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_scripts.find(path);
    if (it == m_scripts.end())
        return std::nullopt;
    return it->second;
}

void AnswerBoard::trickle(const QString& path, std::chrono::milliseconds interval)
{
    std::lock_guard lock(m_mutex);
    m_trickles[path] = interval;
}

std::optional<std::chrono::milliseconds> AnswerBoard::trickleInterval(const QString& path) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_trickles.find(path);
    if (it == m_trickles.end())
        return std::nullopt;
    return it->second;
}

void AnswerBoard::hold(const QString& path)
{
    std::lock_guard lock(m_mutex);
    m_held.insert(path);
}

void AnswerBoard::release(const QString& path)
{
    {
        std::lock_guard lock(m_mutex);
        m_held.erase(path);
    }
    // Waiters recheck their predicate on waking, so notifying after the lock is dropped is enough.
    m_changed.notify_all();
}

int AnswerBoard::heldCount(const QString& path) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_waiting.find(path);
    return it == m_waiting.end() ? 0 : it->second;
}

bool AnswerBoard::waitUntilHeld(const QString& path, int count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] {
        const auto it = m_waiting.find(path);
        return it != m_waiting.end() && it->second >= count;
    });
}

void AnswerBoard::waitWhileHeld(const QString& path)
{
    std::unique_lock lock(m_mutex);
    if (m_closed || !m_held.contains(path))
        return;
    // Counting before the notify wakes a test blocked in waitUntilHeld; with count 2, it returns
    // once the second request reaches this point.
    ++m_waiting[path];
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_closed || !m_held.contains(path); });
    // Erasing at zero keeps m_waiting free of empty entries; heldCount then reads 0 for the path.
    if (--m_waiting[path] == 0)
        m_waiting.erase(path);
    m_changed.notify_all();
}

void AnswerBoard::close()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_changed.notify_all();
}

void AnswerBoard::reopen()
{
    std::lock_guard lock(m_mutex);
    m_closed = false;
}

bool AnswerBoard::isClosed() const
{
    std::lock_guard lock(m_mutex);
    return m_closed;
}

} // namespace standin
