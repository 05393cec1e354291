/*
 * Carries one POST exchange with the service from construction to its end. The constructor fixes
 * the common and check parameters, and startAsync posts them through the shared access manager and
 * hooks the reply's signals. Each signal checks the answer size at once, then hands its event
 * through the run loop gate in the request's mode to the connection handlers. Those keep the
 * status code and body, and turn Qt's end of transfer into success, a status error, a size error
 * or a network error. finishWithSuccess sets the final status and tells the delegate only if its
 * life token has not expired.
 */
#include "server/ServerRequest.h"

#include "app/AppDelegate.h"
#include "app/Common.h"
#include "app/Exceptions.h"
#include "app/StateManager.h"
#include "model/User.h"
#include "platform/Settings.h"
#include "platform/net/HttpSession.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QStringDecoder>

namespace
{

// Null at any missing step: no application object, no state manager, or nobody signed in; a
// request made then carries no user parameters.
User* signedInUser()
{
    auto* appDelegate = AppDelegate::shared();
    auto* stateManager = appDelegate ? appDelegate->stateManager() : nullptr;
    return stateManager ? stateManager->loggedInUser() : nullptr;
}

// The check template with its "%i" placeholders filled in order.
QString checkText(const QString& checkTemplate, std::initializer_list<qint32> values)
{
    // Each value replaces the next "%i" from left to right; for example "a%ib%ic%i" with 7, 42, 99
    // gives "a7b42c99". Values beyond the placeholders are dropped, and placeholders beyond the
    // values stay as literal "%i".
    QString text;
    qsizetype from = 0;
    for (const qint32 value : values) {
        const qsizetype at = checkTemplate.indexOf(QLatin1String("%i"), from);
        if (at < 0)
            break;
        text += checkTemplate.mid(from, at - from) + QString::number(value);
        // Skips the two characters of the placeholder.
        from = at + 2;
    }
    return text + checkTemplate.mid(from);
}

bool isServiceAddress(const QUrl& url)
{
    // Only absolute http or https addresses with a host are posted to; anything else fails with
    // error 103 before any connection is made.
    const QString scheme = url.scheme();
    return url.isValid() && !url.isRelative() && !url.host().isEmpty()
        && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

} // namespace

ServerRequest::ServerRequest(const QString& requestUriString)
{
    if (requestUriString.isEmpty())
        throw InvalidArgumentException("String cannot be nil or empty");
    m_requestUriString = requestUriString;
    // The common parameters are fixed here rather than at start, so a request built while signed
    // in keeps the user's values even if the user signs out before it runs.
    addCommonParameters();
}

ServerRequest::~ServerRequest()
{
    // Releases any reply still held, disconnecting its slots before aborting it.
    dropConnection();
}

void ServerRequest::addCommonParameters()
{
    const platform::Settings& settings = platform::Settings::current();
    // The nonce and the app version go with every request, signed in or not.
    addRequestParameter(QStringLiteral("x_nonce"), settings.clientNonce);
    addRequestParameter(QStringLiteral("x_app_version"), appVersionString);
    User* user = signedInUser();
    if (!user)
        return;
    addRequestParameter(QStringLiteral("x_user_id"), QString::number(user->dbid()));
    addRequestParameter(QStringLiteral("x_api_access_key"), user->apiAccessKey());
    // The time is cut to whole seconds and then to 32 bits, as the service computes it.
    const auto time = static_cast<qint32>(QDateTime::currentSecsSinceEpoch());
    // bounded(99998) gives 0 to 99997, so the random value runs from 1 to 99998; it is sent as
    // x_cr beside the time in x_ct.
    const auto random = static_cast<qint32>(QRandomGenerator::system()->bounded(99998)) + 1;
    // The check key is the SHA-1 hex of the template filled with the user id, the random value and
    // the time, in that order.
    addRequestParameter(
        QStringLiteral("x_ckey"), convStr(checkText(settings.checkTemplate, { user->dbid(), random, time })));
    addRequestParameter(QStringLiteral("x_cr"), QString::number(random));
    addRequestParameter(QStringLiteral("x_ct"), QString::number(time));
}

void ServerRequest::setDelegate(ServerRequestDelegate* delegate)
{
    m_delegate = delegate;
    // The delegate's life token is kept weakly, so a destroyed delegate shows up as an expired
    // token instead of being called through a dangling pointer.
    m_delegateLife = delegate ? delegate->m_life : std::weak_ptr<const bool>();
}

void ServerRequest::addRequestParameter(const QString& name, const QString& value)
{
    // Only a null value removes a parameter; an empty string is sent as an empty value.
    if (value.isNull())
        m_requestParameters.remove(name);
    else
        m_requestParameters.insert(name, value);
}

ServerRequest::UrlRequest ServerRequest::urlRequest() const
{
    QNetworkRequest request(url());
    // Caching is off both ways: each call reaches the network and no answer is stored.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Seconds become rounded milliseconds; the default 180.0 gives 180000.
    request.setTransferTimeout(qRound(m_timeout * 1000));
    // The answer size limit bounds what a compressed answer may grow to; Qt's own ratio check would refuse
    // large XML answers, whose repeated element names compress some forty times.
    request.setDecompressedSafetyCheckThreshold(answerSizeLimit());
    request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    request.setRawHeader("User-Agent", userAgentString.toUtf8());
    // The body is encoded at call time, so parameters added after construction are included.
    return UrlRequest { request, encodedRequestParameters() };
}

void ServerRequest::startAsync()
{
    // A request runs once; a call in any later state does nothing.
    if (m_status != New)
        return;
    // Throws rather than running unowned, because the slots below must hold a shared owner.
    const std::shared_ptr<ServerRequest> self = weak_from_this().lock();
    if (!self)
        throw InvalidStateException("A request must be owned by a std::shared_ptr to start");
    const UrlRequest prepared = urlRequest();
    if (!isServiceAddress(prepared.request.url())) {
        finishWithSuccess(false, errorWithLesoraCode(103));
        return;
    }
    dropReceived();
    QNetworkReply* reply
        = platform::HttpSession::shared().networkAccessManager()->post(prepared.request, prepared.body);
    // m_connection marks the current reply; every handler ignores events from any other.
    m_connection = reply;
    m_status = Loading;
    platform::HttpSession::setDeadline(reply, deadline());
    // The slots run in the reply's context and hold the request: the running connection keeps it alive
    // until dropConnection() disconnects them.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this, self, reply] {
        // The size is checked in the signal itself, before the event is handed on, so an oversized
        // answer is aborted without waiting for delivery.
        checkAnswerSize(reply);
        deliver([this, reply] { connectionDidReceiveResponse(reply); });
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [this, self, reply] {
        checkAnswerSize(reply);
        deliver([this, reply] { connectionDidReceiveData(reply); });
    });
    QObject::connect(reply, &QNetworkReply::finished, reply,
        [this, self, reply] { deliver([this, reply] { connectionDidEnd(reply); }); });
}

void ServerRequest::cancel()
{
    // Only a running request can be cancelled, and the delegate is not told.
    if (m_status != Loading)
        return;
    m_status = Cancelled;
    dropConnection();
    dropReceived();
}

QString ServerRequest::responseString() const
{
    if (m_status != Finished)
        throw InvalidStateException("Status must be Finished");
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(m_receivedData);
    if (decoder.hasError())
        return QString();
    // Invalid UTF-8 gives a null string, distinct from the empty string returned for an empty
    // answer.
    return text.isNull() ? QStringLiteral("") : text;
}

QByteArray ServerRequest::responseData() const
{
    if (m_status != Finished)
        throw InvalidStateException("Status must be Finished");
    return m_receivedData;
}

qint64 ServerRequest::responseStatusCode() const
{
    // Allowed while Loading because the finish handlers run before Finished is set and must read
    // the status.
    if (m_status != Loading && m_status != Finished)
        throw InvalidStateException("Status must be Finished");
    return m_receivedStatusCode;
}

bool ServerRequest::responseStatusCodeIsOK() const
{
    return responseStatusCode() == 200;
}

QUrl ServerRequest::url() const
{
    return QUrl(serverRequestBaseUrlString() + m_requestUriString);
}

QByteArray ServerRequest::encodedRequestParameters() const
{
    QStringList pairs;
    // QMap iterates in key order, so the parameters go out sorted by name, each name and value
    // URL-encoded and the pairs joined with '&'.
    for (auto it = m_requestParameters.cbegin(); it != m_requestParameters.cend(); ++it)
        pairs.append(urlEncodedString(it.key()) + QLatin1Char('=') + urlEncodedString(it.value()));
    return pairs.join(QLatin1Char('&')).toUtf8();
}

QString ServerRequest::description() const
{
    return QStringLiteral("<ServerRequest %1> status %2").arg(m_requestUriString).arg(m_status);
}

QString ServerRequest::convStr(const QString& text)
{
    // toLatin1 turns characters outside Latin-1 into '?' before hashing.
    return QString::fromLatin1(QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Sha1).toHex());
}

void ServerRequest::finishWithSuccess(bool success, const platform::Error& error)
{
    // The keeper may drop the request inside the callback.
    const std::shared_ptr<ServerRequest> self = weak_from_this().lock();
    if (success) {
        m_status = Finished;
    } else {
        m_status = Failed;
        // On failure the body and reply are dropped; on success the body stays for responseData().
        dropReceived();
        dropConnection();
    }
    // The status is set even when no delegate is told.
    if (!m_delegate || m_delegateLife.expired())
        return;
    if (success)
        m_delegate->serverRequestDidFinishLoading(this);
    else
        m_delegate->serverRequestDidFailLoadingWithError(this, error);
}

void ServerRequest::connectionDidFinishLoading()
{
    if (m_status != Loading)
        return;
    // Any status other than 200 fails through errorForStatus, which a subclass may override; here
    // a 500 gives error 102.
    if (responseStatusCodeIsOK())
        finishWithSuccess(true);
    else
        finishWithSuccess(false, errorForStatus(m_receivedStatusCode));
}

platform::Error ServerRequest::errorForStatus(qint64) const
{
    return errorWithLesoraCode(102);
}

int ServerRequest::deadline() const
{
    return platform::Settings::current().requestDeadline;
}

platform::RunLoopMode ServerRequest::runLoopMode() const
{
    return m_inModalWindow ? platform::RunLoopMode::ModalPanel : platform::RunLoopMode::Default;
}

void ServerRequest::connectionDidReceiveResponse(QNetworkReply* reply)
{
    if (m_status != Loading || m_connection != reply)
        return;
    // Every new head starts the body again.
    dropReceived();
    m_receivedStatusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toLongLong();
}

void ServerRequest::connectionDidReceiveData(QNetworkReply* reply)
{
    // Once the answer is too large, no further bytes are stored; the end handler reports the
    // failure.
    if (m_status != Loading || m_connection != reply || m_answerTooLarge)
        return;
    receive(reply->readAll());
}

void ServerRequest::connectionDidEnd(QNetworkReply* reply)
{
    if (m_status != Loading || m_connection != reply)
        return;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // When the end carries no status, the one from the head is kept.
    if (status.isValid())
        m_receivedStatusCode = status.toLongLong();
    if (!m_answerTooLarge)
        receive(reply->readAll());
    // Also catches a body that passed the limit with its last bytes, read just above, which no
    // signal saw.
    const bool tooLarge = m_answerTooLarge || m_receivedSize > answerSizeLimit();
    QNetworkReply::NetworkError code = reply->error();
    // Qt ends a transfer that made no progress for the time-out as if it had been cancelled, and so does
    // the deadline. The request cancels a reply itself only for an answer that is too large, or after it
    // has let the reply go.
    if (code == QNetworkReply::OperationCanceledError && !tooLarge)
        code = QNetworkReply::TimeoutError;
    const platform::Error error { networkErrorDomain(), int(code), reply->errorString() };
    // The reply is released before finishing, so the delegate callback runs with no connection
    // attached.
    dropConnection();
    // An HTTP status other than 200 is the service's answer, not a failure of the connection; Qt reports
    // it as a content, protocol or server error once a head has arrived.
    const bool answered = code == QNetworkReply::NoError
        || (m_receivedStatusCode != 0 && m_receivedStatusCode != 200 && code >= QNetworkReply::ContentAccessDenied);
    if (tooLarge)
        connectionDidFailWithError({ networkErrorDomain(), int(QNetworkReply::UnknownContentError),
            QStringLiteral("Svaret fra tjenesten var for stort.") });
    else if (answered)
        connectionDidFinishLoading();
    else
        connectionDidFailWithError(error);
}

void ServerRequest::connectionDidFailWithError(const platform::Error& error)
{
    if (m_status != Loading)
        return;
    finishWithSuccess(false, error);
}

void ServerRequest::checkAnswerSize(QNetworkReply* reply)
{
    if (m_answerTooLarge)
        return;
    // A missing Content-Length reads as 0, so then only the bytes received plus those waiting are
    // counted.
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    const qint64 limit = answerSizeLimit();
    // With the 16 MiB limit, 16 MiB already received plus one waiting byte triggers the abort.
    if (announced > limit || m_receivedSize + reply->bytesAvailable() > limit) {
        m_answerTooLarge = true;
        // After the abort, the reply reports cancellation; the flag makes the end handler report
        // it as too large rather than a timeout.
        reply->abort();
    }
}

void ServerRequest::receive(const QByteArray& data)
{
    // The byte count is kept apart from the stored bytes, because a subclass may store them
    // elsewhere.
    m_receivedSize += data.size();
    appendReceivedData(data);
}

void ServerRequest::dropReceived()
{
    m_receivedSize = 0;
    clearReceivedData();
}

void ServerRequest::deliver(std::function<void()> event)
{
    platform::RunLoopGate::instance().deliver(
        runLoopMode(), nullptr, [self = shared_from_this(), event = std::move(event)] { event(); });
}

void ServerRequest::dropConnection()
{
    QNetworkReply* reply = m_connection;
    // Cleared before the abort, so any handler reached during it matches no current reply.
    m_connection = nullptr;
    if (!reply)
        return;
    // Only the request's own slots have the reply as their context; the access manager's stay.
    QObject::disconnect(reply, nullptr, reply, nullptr);
    reply->abort();
    // Deleted later rather than at once, since this may run inside one of the reply's own signals.
    reply->deleteLater();
}
