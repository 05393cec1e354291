#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

namespace platform {

enum class RunLoopMode { Default, ModalPanel };

// Qt's nested event loops deliver everything, while the system expects work scheduled in the
// default mode (network callbacks, one-shot timers) to wait while an alert or a modal window runs.
// Every modal loop therefore runs through this gate, which holds default-mode deliveries while any
// modal loop is up and releases them, queued and in order, after the outermost one has returned.
class RunLoopGate : public QObject {
    Q_OBJECT
public:
    static RunLoopGate& instance();

    int modalDepth() const { return m_depth; }

    // Runs a blocking nested loop (a dialog's exec, a QEventLoop) with the modal depth raised. Once the
    // application is ending, the loop does not run and 0 is returned, as for a window closed at once.
    int runModal(const std::function<int()>& loop);

    // The application is ending with nobody there to answer: every modal window now up closes as its
    // user would close it (an alert as by Escape), innermost first, and from now on no modal loop runs and
    // no delivery is made: what waited for the alerts is dropped, so that nothing changes after the
    // ending code has saved. The code that ran each loop goes on, with that answer, once control returns
    // to it.
    void endModalLoops();

    // Runs the delivery now, or holds it until the outermost modal loop has ended. It is dropped
    // when `guard` is destroyed before it runs, and once the application is ending.
    void deliver(RunLoopMode mode, QObject* guard, std::function<void()> delivery);

    // A one-shot timer in the default mode.
    void singleShot(int milliseconds, QObject* guard, std::function<void()> fire);

    // Destroys the object only after the outermost modal loop has returned and the current event
    // has ended, so that an object released during its own call outlives that call.
    void releaseLater(QObject* object);

private:
    struct Held {
        QPointer<QObject> guard;
        bool guarded = false;
        std::function<void()> delivery;
    };

    RunLoopGate() = default;
    void scheduleFlush();
    void flush();

    int m_depth = 0;
    bool m_ending = false;
    bool m_flushScheduled = false;
    std::vector<Held> m_held;
    std::vector<QPointer<QObject>> m_releases;
};

} // namespace platform
