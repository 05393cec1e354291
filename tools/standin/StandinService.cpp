/*
 * Runs a cpp-httplib server on loopback whose one handler serves every GET and POST. Each request
 * becomes a RecordedRequest and goes through answerFor: it is logged, waits while its path is held
 * on the board, then gets a scripted Answer or BookService's answer. start() binds, then listens
 * on its own thread. stop() closes the board first, then stops the server and joins that thread.
 * m_service is built from references to m_check, m_accounts and m_catalog, which are declared
 * before it and so already exist.
 */
#include "tools/standin/StandinService.h"

#include "tools/standin/SampleLibrary.h"
#include "tools/standin/UrlEncodedForm.h"

#include <httplib.h>

namespace standin
{

namespace
{

    // Headers that cpp-httplib adds to a request for its own use; the client never sent them.
    bool isServerHeader(const std::string& name)
    {
        return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
    }

    // Headers are copied in order. Each Cookie header, matched case-insensitively, is split on ';'
    // and each part at its first '=', so "a=1; t=x=y; b" yields a→"1" and t→"x=y" and drops "b". A
    // part starting with '=' is dropped too.
    RecordedRequest record(const httplib::Request& request)
    {
        RecordedRequest recorded;
        recorded.method = QByteArray::fromStdString(request.method);
        recorded.path = QString::fromStdString(request.path);
        recorded.body = QByteArray::fromStdString(request.body);
        for (const auto& [name, value] : request.headers) {
            if (isServerHeader(name))
                continue;
            recorded.headers.emplace_back(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
            if (QByteArray::fromStdString(name).compare("Cookie", Qt::CaseInsensitive) != 0)
                continue;
            for (const QByteArray& pair : QByteArray::fromStdString(value).split(';')) {
                const QByteArray trimmed = pair.trimmed();
                const qsizetype equals = trimmed.indexOf('=');
                if (equals > 0)
                    recorded.cookies.emplace_back(trimmed.first(equals), trimmed.sliced(equals + 1));
            }
        }
        // The form is filled for any body that decodes, not only real forms: an empty body gives
        // no pairs, and a JSON body such as {"a":1} gives one pair with that text as the name and
        // an empty value.
        if (const auto form = UrlEncodedForm::parse(recorded.body))
            recorded.form = form->pairs();
        return recorded;
    }

} // namespace

StandinService::StandinService(const QString& clientNonce, const QString& checkTemplate)
    : m_check(clientNonce, checkTemplate)
    , m_service(m_check, m_accounts, m_catalog)
{
    // Accounts are added one by one; the catalogue takes the whole product list at once.
    for (const Account& account : SampleLibrary::accounts())
        m_accounts.add(account);
    m_catalog.setProducts(SampleLibrary::products());
}

StandinService::~StandinService()
{
    // The listening thread must be joined before the members it uses are destroyed, and destroying
    // a joinable std::thread would call std::terminate.
    stop();
}

bool StandinService::start(quint16 port)
{
    // A second start() while a server exists returns false and leaves the running one untouched.
    if (m_server)
        return false;
    auto server = std::make_unique<httplib::Server>();
    // Held answers keep a thread each, and every keep-alive connection holds one too.
    server->new_task_queue = [] { return new httplib::ThreadPool(32); };
    // Idle keep-alive connections keep stop() waiting for this long.
    server->set_keep_alive_timeout(1);
    // cpp-httplib's default also sets SO_REUSEPORT, which lets a second stand-in share the port unnoticed.
    server->set_socket_options([](socket_t socket) {
        const int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    // Runs on the server's pool threads, so several requests can be in answerFor at the same time.
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        const RecordedRequest recorded = record(request);
        const Answer answer = answerFor(recorded);
        response.status = answer.status;
        // Trickling sends one byte per provider call, with offset growing by one each time: a
        // 100-byte body at 50 ms takes about 5 s. Closing the board ends the stream early. An
        // answer without a content type gets its body without set_content, so no Content-Type
        // header is added.
        if (const auto interval = m_board.trickleInterval(recorded.path))
            response.set_chunked_content_provider(answer.contentType.toStdString(),
                [this, body = answer.body, interval = *interval](size_t offset, httplib::DataSink& sink) {
                    if (offset >= size_t(body.size()) || m_board.isClosed()) {
                        sink.done();
                        return true;
                    }
                    std::this_thread::sleep_for(interval);
                    return sink.write(body.constData() + offset, 1);
                });
        else if (answer.contentType.isEmpty())
            response.body = answer.body.toStdString();
        else
            response.set_content(answer.body.toStdString(), answer.contentType.toStdString());
        if (!answer.setCookie.isEmpty())
            response.set_header("Set-Cookie", answer.setCookie.toStdString());
    };
    server->Get(".*", handler);
    server->Post(".*", handler);

    // bind_to_any_port returns the port or -1, while bind_to_port returns a bool, so both failures
    // end up with bound <= 0.
    int bound = -1;
    if (port == 0)
        bound = server->bind_to_any_port("127.0.0.1");
    else if (server->bind_to_port("127.0.0.1", port))
        bound = port;
    if (bound <= 0)
        return false;

    // The board is reopened before the thread starts; a board closed by an earlier stop() would
    // otherwise let holds and trickles end at once.
    m_board.reopen();
    m_port = quint16(bound);
    m_server = std::move(server);
    m_listenEnded = false;
    // m_listenEnded turns true when listen_after_bind returns, whether it stopped or never got
    // going, and this ends the poll below.
    m_thread = std::thread([this, server = m_server.get()] {
        server->listen_after_bind();
        m_listenEnded = true;
    });
    // cpp-httplib has no way to wait until it listens: poll until it runs (or gave up).
    while (!m_server->is_running() && !m_listenEnded)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Listening ended without running: stop() joins the finished thread and clears the server and
    // port.
    if (!m_server->is_running()) {
        stop();
        return false;
    }
    return true;
}

void StandinService::stop()
{
    if (!m_server)
        return;
    // The board is closed first so handler threads waiting in waitWhileHeld or trickling a body
    // can finish before the join below.
    m_board.close();
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
    // The server is reset only after the join, because the listening thread uses its raw pointer
    // until listen_after_bind returns.
    m_server.reset();
    m_port = 0;
}

bool StandinService::isRunning() const
{
    return m_server && m_server->is_running();
}

QString StandinService::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

Answer StandinService::answerFor(const RecordedRequest& request)
{
    m_log.append(request);
    // Logging comes before the wait, so requests() shows a held request at once. The scripted
    // answer is looked up only after release, so a script set while the request is held still
    // applies.
    m_board.waitWhileHeld(request.path);
    if (auto scripted = m_board.scripted(request.path))
        return *scripted;
    // The base address goes along so the service can build links back to this server.
    return m_service.answer(request, baseUrl());
}

void StandinService::script(const QString& path, const Answer& answer)
{
    m_board.script(path, answer);
}

void StandinService::scriptStatus(const QString& path, int status)
{
    m_board.script(path, Answer::withStatus(status));
}

void StandinService::clearScript(const QString& path)
{
    m_board.clearScript(path);
}

void StandinService::clearScripts()
{
    m_board.clearScripts();
}

void StandinService::trickle(const QString& path, std::chrono::milliseconds interval)
{
    m_board.trickle(path, interval);
}

void StandinService::hold(const QString& path)
{
    m_board.hold(path);
}

void StandinService::release(const QString& path)
{
    m_board.release(path);
}

int StandinService::heldCount(const QString& path) const
{
    return m_board.heldCount(path);
}

bool StandinService::waitUntilHeld(const QString& path, int count, std::chrono::milliseconds timeout) const
{
    return m_board.waitUntilHeld(path, count, timeout);
}

std::vector<RecordedRequest> StandinService::requests() const
{
    return m_log.all();
}

std::vector<RecordedRequest> StandinService::requestsTo(const QString& path) const
{
    return m_log.to(path);
}

void StandinService::clearRequests()
{
    m_log.clear();
}

} // namespace standin
