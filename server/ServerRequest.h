#pragma once

#include "platform/Error.h"
#include "platform/net/HttpSession.h"
#include "platform/ui/RunLoopGate.h"
#include "server/ServerRequestDelegate.h"

#include <QByteArray>
#include <QMap>
#include <QNetworkRequest>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkReply;

// One single-use exchange with the service: a form-encoded POST whose common parameters and check
// values are fixed when the object is made; started once, ended by success, failure or cancellation,
// and read afterwards. Everything runs on the main thread.
//
// Ownership. A request is always owned through std::shared_ptr: make it with std::make_shared
// (startAsync refuses a request that is not). Whoever starts it keeps the shared_ptr for as long as it
// wants to cancel it or read its answer. While it is loading, its running connection holds it too, so a
// started request lives until it ends even when nobody else keeps it. For the length of a delegate call
// the request holds itself, so its keeper may drop the shared_ptr inside the callback.
//
// How a window holds a request: as a std::shared_ptr member; it sets itself as the delegate, starts the
// request, reads the answer in serverRequestDidFinishLoading, may reset the member at any time (also
// inside the callback), and cancels the request when it closes. A destroyed delegate is never called;
// one released inside its own callback must be released with deferred deletion (see
// ServerRequestDelegate).
class ServerRequest : public std::enable_shared_from_this<ServerRequest>
{
public:
    enum Status : qint32 { New = 0, Loading = 1, Finished = 2, Cancelled = 3, Failed = 4 };

    // The complete HTTP request: always a POST of `body`.
    struct UrlRequest {
        QNetworkRequest request;
        QByteArray body;
    };

    // Answers above this size end the request with a transfer error, unless the request allows more
    // (answerSizeLimit).
    static constexpr qint64 maximumAnswerSize = 16 * 1024 * 1024;

    // Throws InvalidArgumentException("String cannot be nil or empty") for an empty URI.
    explicit ServerRequest(const QString& requestUriString);
    virtual ~ServerRequest();
    ServerRequest(const ServerRequest&) = delete;
    ServerRequest& operator=(const ServerRequest&) = delete;

    bool inModalWindow() const { return m_inModalWindow; }
    // Read when the request starts: true delivers its events also while a modal loop runs.
    void setInModalWindow(bool inModalWindow) { m_inModalWindow = inModalWindow; }
    qint32 status() const { return m_status; }
    ServerRequestDelegate* delegate() const { return m_delegate; }
    void setDelegate(ServerRequestDelegate* delegate);
    double timeout() const { return m_timeout; }
    // Seconds without progress after which the transfer fails; read when the request starts.
    void setTimeout(double seconds) { m_timeout = seconds; }
    const QString& requestUriString() const { return m_requestUriString; }
    const QMap<QString, QString>& requestParameters() const { return m_requestParameters; }

    // A second value for the name replaces the first; a null value removes the parameter.
    void addRequestParameter(const QString& name, const QString& value);
    UrlRequest urlRequest() const;
    void startAsync();
    void cancel();

    // The answer decoded as UTF-8; a null string when it is not UTF-8. Only when Finished.
    QString responseString() const;
    QByteArray responseData() const;
    // Only while Loading or when Finished.
    qint64 responseStatusCode() const;
    bool responseStatusCodeIsOK() const;

    QUrl url() const;
    QByteArray encodedRequestParameters() const;
    // A debugging text; it never shows parameter values.
    QString description() const;
    // The 40 lower-case hexadecimal digits of the SHA-1 digest of the text's ASCII bytes.
    static QString convStr(const QString& text);

    // Errors of the connection itself carry Qt's code and text in this domain.
    static QString networkErrorDomain() { return platform::HttpSession::errorDomain(); }

protected:
    // Ends the request and tells the delegate; on failure the answer and the connection are dropped.
    void finishWithSuccess(bool success, const platform::Error& error = {});
    // Finished without any callback, so that a subclass can read the answer inside its own handling.
    void forceFinishedStatus() { m_status = Finished; }
    // The whole answer has arrived (any HTTP status).
    virtual void connectionDidFinishLoading();
    // What the request fails with when the service answers with an HTTP status other than 200: the program's
    // error 102, by default with nothing else.
    virtual platform::Error errorForStatus(qint64 status) const;
    // The largest answer this request accepts.
    virtual qint64 answerSizeLimit() const { return maximumAnswerSize; }
    // Where the answer's bytes go as they arrive, and are dropped from when a new response head starts
    // the body again or the request fails. By default they are kept for responseData(); a request with
    // a reader of its own may keep them elsewhere, and responseData() is then empty.
    virtual void appendReceivedData(const QByteArray& data) { m_receivedData += data; }
    virtual void clearReceivedData() { m_receivedData.clear(); }
    // Seconds after its start at which the request fails as a transfer that fell silent does, however
    // steadily its answer is still arriving.
    virtual int deadline() const;

private:
    platform::RunLoopMode runLoopMode() const;
    void addCommonParameters();
    void connectionDidReceiveResponse(QNetworkReply* reply);
    void connectionDidReceiveData(QNetworkReply* reply);
    void connectionDidEnd(QNetworkReply* reply);
    void connectionDidFailWithError(const platform::Error& error);
    void checkAnswerSize(QNetworkReply* reply);
    void receive(const QByteArray& data);
    void dropReceived();
    void deliver(std::function<void()> event);
    void dropConnection();

    bool m_inModalWindow = false;
    qint32 m_status = New;
    ServerRequestDelegate* m_delegate = nullptr;
    std::weak_ptr<const bool> m_delegateLife;
    double m_timeout = 180.0;
    QString m_requestUriString;
    QMap<QString, QString> m_requestParameters;
    QPointer<QNetworkReply> m_connection;
    QByteArray m_receivedData;
    qint64 m_receivedSize = 0;
    qint64 m_receivedStatusCode = 0;
    bool m_answerTooLarge = false;
};
