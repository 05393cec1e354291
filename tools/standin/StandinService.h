#pragma once

#include "tools/standin/AccountRegistry.h"
#include "tools/standin/Answer.h"
#include "tools/standin/AnswerBoard.h"
#include "tools/standin/BookService.h"
#include "tools/standin/Catalog.h"
#include "tools/standin/ClientCheck.h"
#include "tools/standin/RecordedRequest.h"
#include "tools/standin/RequestLog.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace httplib
{
class Server;
}

namespace standin
{

// The stand-in for the book service: a real HTTP server on 127.0.0.1 that checks requests as the service
// does and serves the sample library. Tests drive it in-process: scripted answers, held answers and the
// recorded requests; the accounts and the catalogue can be changed while it runs.
class StandinService
{
public:
    // Loads the sample library (needs a QGuiApplication for the covers). Throws std::invalid_argument for a
    // check template without exactly three "%i".
    StandinService(const QString& clientNonce, const QString& checkTemplate);
    ~StandinService();
    StandinService(const StandinService&) = delete;
    StandinService& operator=(const StandinService&) = delete;

    // Listens on 127.0.0.1, on a free port when `port` is 0; returns once the server accepts connections,
    // or false when it cannot listen there.
    bool start(quint16 port = 0);
    // Lets held requests go, stops listening and waits for the server's threads.
    void stop();
    bool isRunning() const;
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>", without a trailing slash: the reader's base address.
    QString baseUrl() const;

    AccountRegistry& accounts() { return m_accounts; }
    Catalog& catalog() { return m_catalog; }
    const ClientCheck& clientCheck() const { return m_check; }

    // A scripted answer replaces whatever the service would answer on that path, for every method.
    void script(const QString& path, const Answer& answer);
    void scriptStatus(const QString& path, int status);
    void clearScript(const QString& path);
    void clearScripts();
    // Answers of the path go out one byte each interval (a server trickling its answer), until the
    // script of the path is cleared or the service stops.
    void trickle(const QString& path, std::chrono::milliseconds interval);

    // Requests to a held path are recorded at once and answered only after release(path).
    void hold(const QString& path);
    void release(const QString& path);
    int heldCount(const QString& path) const;
    bool waitUntilHeld(
        const QString& path, int count = 1, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsTo(const QString& path) const;
    void clearRequests();

private:
    Answer answerFor(const RecordedRequest& request);

    ClientCheck m_check;
    AccountRegistry m_accounts;
    Catalog m_catalog;
    BookService m_service;
    AnswerBoard m_board;
    RequestLog m_log;

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    std::atomic<bool> m_listenEnded { false };
    quint16 m_port = 0;
};

} // namespace standin
