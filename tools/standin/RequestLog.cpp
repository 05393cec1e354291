/*
 * Holds recorded requests under one mutex, so server threads can append while tests read. The
 * readers return copies, so callers can iterate without holding the lock.
 */
#include "tools/standin/RequestLog.h"

namespace standin
{

void RequestLog::append(RecordedRequest request)
{
    std::lock_guard lock(m_mutex);
    m_requests.push_back(std::move(request));
}

std::vector<RecordedRequest> RequestLog::all() const
{
    std::lock_guard lock(m_mutex);
    // The copy is made while the lock is held, so it is a consistent snapshot.
    return m_requests;
}

std::vector<RecordedRequest> RequestLog::to(const QString& path) const
{
    std::lock_guard lock(m_mutex);
    std::vector<RecordedRequest> found;
    for (const RecordedRequest& request : m_requests) {
        // An exact, case-sensitive comparison of the whole path.
        if (request.path == path)
            found.push_back(request);
    }
    return found;
}

void RequestLog::clear()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

} // namespace standin
