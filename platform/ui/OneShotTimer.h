#pragma once

#include <QObject>

#include <functional>

namespace platform
{

// A one-shot timer in the default run-loop mode that can be called off: it fires once, after its interval
// and after any modal loop running then has ended (RunLoopGate), unless it has been destroyed first.
// Destroying it calls it off, also while its firing waits for a modal loop, and also from within its own
// firing.
class OneShotTimer : public QObject
{
    Q_OBJECT
public:
    // Starts at once; an interval of zero or less fires as soon as the event loop runs.
    OneShotTimer(int milliseconds, std::function<void()> fire);

    int interval() const { return m_interval; }

private:
    int m_interval;
};

} // namespace platform
