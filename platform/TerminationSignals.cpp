#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The handler may only write to a descriptor; the notifier reads it on the main thread.
int signalSockets[2] = {-1, -1};
constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Set by the first signal; a second one may reach another thread while the first is still being handled.
std::atomic_flag requested = ATOMIC_FLAG_INIT;

void onSignal(int received)
{
    // The first asks the program to save and end; a program whose main thread is stuck never gets there, so
    // the next one ends it at once.
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    if (requested.test_and_set()) {
        ::sigaction(received, &byDefault, nullptr);
        ::raise(received);
        return;
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
    for (int signal : handledSignals)
        ::sigaction(signal, &byDefault, nullptr);
}

} // namespace

namespace platform {

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    QCoreApplication::instance()->installEventFilter(this);
    requested.clear();
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSockets) != 0)
        return;
    m_notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(signalSockets[1], &byte, 1);
        emit terminationRequested();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    // None of them interrupts the handler of another: the second always finds the default action.
    sigemptyset(&action.sa_mask);
    for (int signal : handledSignals)
        sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (int signal : handledSignals)
        ::sigaction(signal, &action, nullptr);
}

bool TerminationSignals::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != QCoreApplication::instance() || event->type() != QEvent::Quit)
        return false;
    emit terminationRequested();
    return true;
}

TerminationSignals::~TerminationSignals()
{
    for (int signal : handledSignals)
        ::signal(signal, SIG_DFL);
    delete m_notifier;
    for (int& socket : signalSockets) {
        if (socket >= 0)
            ::close(socket);
        socket = -1;
    }
}

} // namespace platform
