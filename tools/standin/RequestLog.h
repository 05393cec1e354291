#pragma once

#include "tools/standin/RecordedRequest.h"

#include <mutex>
#include <vector>

namespace standin
{

// Every request the stand-in received, in order of arrival; written by the server's threads.
class RequestLog
{
public:
    void append(RecordedRequest request);
    std::vector<RecordedRequest> all() const;
    std::vector<RecordedRequest> to(const QString& path) const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<RecordedRequest> m_requests;
};

} // namespace standin
