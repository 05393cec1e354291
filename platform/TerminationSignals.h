#pragma once

#include <QObject>

class QSocketNotifier;

namespace platform {

// Turns the ways by which a desktop or a user asks a program to end into `terminationRequested` on the
// main thread, where the program can save and end: the first of the signals SIGTERM, SIGINT and SIGHUP
// (queued; any further one ends the process at once, as if nothing handled it), and the
// application's quit event, which the session manager sends when the session ends (and
// QCoreApplication::quit sends too); that event then goes no further. Only one may exist.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void terminationRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace platform
