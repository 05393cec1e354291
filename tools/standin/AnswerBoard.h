#pragma once

#include "tools/standin/Answer.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace standin
{

// What tests set up for a path: a scripted answer that takes the place of the sample service's, and holds
// that keep the answers of a path back until the test releases them. Scripts and holds stay until cleared.
class AnswerBoard
{
public:
    void script(const QString& path, const Answer& answer);
    void clearScript(const QString& path);
    void clearScripts();
    std::optional<Answer> scripted(const QString& path) const;
    // Answers of the path are sent one byte each interval, until the board closes; cleared with the script.
    void trickle(const QString& path, std::chrono::milliseconds interval);
    std::optional<std::chrono::milliseconds> trickleInterval(const QString& path) const;

    // Requests to the path wait (each on its server thread) until release(path) or close().
    void hold(const QString& path);
    void release(const QString& path);
    int heldCount(const QString& path) const;
    // Waits until at least `count` requests to the path are held; false when the time ran out first.
    bool waitUntilHeld(const QString& path, int count, std::chrono::milliseconds timeout) const;

    // Called by a server thread: returns once the path is not held, or the board is closed.
    void waitWhileHeld(const QString& path);

    // Lets every held request go and holds nothing more until reopened (the server stops meanwhile).
    void close();
    void reopen();
    bool isClosed() const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::map<QString, Answer> m_scripts;
    std::map<QString, std::chrono::milliseconds> m_trickles;
    std::set<QString> m_held;
    std::map<QString, int> m_waiting;
    bool m_closed = false;
};

} // namespace standin
