#pragma once

#include "platform/Settings.h"
#include "tools/standin/StandinService.h"

#include <memory>

// The stand-in service on a free port of 127.0.0.1, with the reader's settings pointing at it for the
// lifetime of this object. Throws std::runtime_error when it cannot listen.
class RunningStandin
{
public:
    RunningStandin();
    ~RunningStandin();
    RunningStandin(const RunningStandin&) = delete;
    RunningStandin& operator=(const RunningStandin&) = delete;

    standin::StandinService& service() { return *m_service; }
    standin::StandinService* operator->() { return m_service.get(); }

private:
    platform::Settings m_previous;
    std::unique_ptr<standin::StandinService> m_service;
};
