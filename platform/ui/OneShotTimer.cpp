#include "platform/ui/OneShotTimer.h"

#include "platform/ui/RunLoopGate.h"

#include <QTimer>

#include <algorithm>

namespace platform
{

OneShotTimer::OneShotTimer(int milliseconds, std::function<void()> fire)
    : m_interval(std::max(milliseconds, 0))
{
    // Precise: a slice of speech ends on time, where a coarse timer may be late by a twentieth of its
    // interval. The timer Qt makes for this is not this object, so the firing may destroy this object.
    QTimer::singleShot(m_interval, Qt::PreciseTimer, this, [this, fire = std::move(fire)] {
        // Held while a modal loop runs, and dropped when this timer is gone by then.
        RunLoopGate::instance().deliver(RunLoopMode::Default, this, fire);
    });
}

} // namespace platform
