#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform
{

class OneShotTimer;

// When the store is written after changes that must not be lost: once no other change has followed for a
// short while, and at the latest a little after the first unsaved one, so that a burst of changes is one
// save and a crash or a kill loses no more than the last moments. A save that falls due while a hold says
// so (half a gesture, which would be written half done) waits for it, but only for a few seconds. A save
// that fails is tried again later, each time after a longer pause. Its timers are one-shot timers of the
// default mode: they wait while a modal loop runs.
class SaveScheduler : public QObject
{
    Q_OBJECT
public:
    // save writes every pending change, and reports how that went through saveEnded().
    explicit SaveScheduler(std::function<void()> save, QObject* parent = nullptr);
    ~SaveScheduler() override;

    // A change was made that must reach the store soon.
    void scheduleSave();
    // A save has ended, this one's or any other: once everything is written nothing waits any more; a
    // failure is tried again later.
    void saveEnded(bool written);
    // While held() is true a due save waits. The hold goes with its owner.
    void addHold(QObject* owner, std::function<bool()> held);

    bool isScheduled() const { return bool(m_timer); }
    // Failed saves since the last one that was written.
    int failures() const { return m_failures; }

    // A change waits at most this long for another, and this long after the first unsaved one.
    static constexpr int quietDelay = 300;
    static constexpr int latestDelay = 1000;
    // A hold keeps a due save waiting at most this long.
    static constexpr int longestHold = 5000;
    // The pause before the first try again after a failure; it doubles after each further failure, up to
    // the longest.
    static constexpr int firstRetryDelay = 1000;
    static constexpr int longestRetryDelay = 30000;

private:
    void start(int milliseconds);
    void fire();
    bool held() const;

    std::function<void()> m_save;
    std::unique_ptr<OneShotTimer> m_timer;
    // Since the first change that the pending save is to write.
    QElapsedTimer m_firstUnsaved;
    // Since a due save began to wait for a hold.
    QElapsedTimer m_heldSince;
    int m_failures = 0;
    std::vector<std::pair<QObject*, std::function<bool()>>> m_holds;
};

} // namespace platform
