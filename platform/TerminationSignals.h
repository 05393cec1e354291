#pragma once

#include <QObject>

class QSocketNotifier;

namespace platform {

// Turns the signals by which a desktop or a user asks a program to end (SIGTERM, SIGINT, SIGHUP) into a
// queued `terminationRequested` on the main thread, where the program can save and quit as it does for
// its own Quit command. Only one may exist.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void terminationRequested();

private:
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace platform
