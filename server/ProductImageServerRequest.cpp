/*
 * Fetches a product's cover in two steps. The inherited POST returns an XML answer with a download
 * address, and a plain GET then fetches the image bytes, which are written for the product looked
 * up again by id. The first step ends in the overridden finish handler without telling anyone.
 * Only a stored image reaches the success callback; once the address has been read, any later
 * failure leaves the request Finished and silent.
 */
#include "server/ProductImageServerRequest.h"

#include "app/AppDelegate.h"
#include "app/Common.h"
#include "app/FileManager.h"
#include "model/Product.h"
#include "platform/net/HttpSession.h"
#include "platform/store/ObjectContext.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

ProductImageServerRequest::ProductImageServerRequest(Product* product, const QString& resolution)
    : FileServerRequest(QStringLiteral("product_image"))
    , m_productID(product->dbid())
{
    addRequestParameter(QStringLiteral("product_id"), QString::number(product->dbid()));
    addRequestParameter(QStringLiteral("resolution"), resolution);
}

void ProductImageServerRequest::connectionDidFinishLoading()
{
    // Ignores an end that arrives after the request was cancelled or already ended.
    if (status() != Loading)
        return;
    if (!responseStatusCodeIsOK()) {
        finishWithSuccess(false, errorWithLesoraCode(102));
        return;
    }
    // Finished without a callback, so that the answer can be read here.
    forceFinishedStatus();
    const QUrl address = getFileDownloadURLFromResponse();
    // No address, or one that may not be downloaded: the cover stays away for this run.
    if (address.isEmpty())
        return;
    startImageTransfer(address, m_productID);
}

void ProductImageServerRequest::startImageTransfer(const QUrl& address, qint32 productID)
{
    QNetworkRequest request(address);
    request.setTransferTimeout(imageTransferTimeout);
    // The user-verified policy holds each redirect until the handler below approves it, so a
    // redirect to a file, data or plain non-service address is aborted rather than followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply* reply = platform::HttpSession::shared().networkAccessManager()->get(request);
    // The same deadline as the first step bounds the whole image transfer, not just silent
    // stretches.
    platform::HttpSession::setDeadline(reply, deadline());
    // The transfer holds the request until the image has been handled.
    const auto self = std::static_pointer_cast<ProductImageServerRequest>(shared_from_this());
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
        if (isAcceptableDownloadAddress(target))
            emit reply->redirectAllowed();
        else
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply] {
        // Nothing reads the reply before it finishes, so the unread bytes are the whole body so
        // far; past 16 MiB the transfer is aborted and the finished handler then sees an error.
        if (reply->bytesAvailable() > maximumAnswerSize)
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply,
        [self, reply, productID] { self->imageTransferDidEnd(reply, productID); });
}

void ProductImageServerRequest::imageTransferDidEnd(QNetworkReply* reply, qint32 productID)
{
    // Deleted later, so reading its status and bytes below stays valid; the finished slot, which
    // holds the request, goes with the reply.
    reply->deleteLater();
    // A missing status reads as 0 and fails the range check; for example 204 passes, while 304 or
    // 404 end silently.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299)
        return;
    const QByteArray bytes = reply->readAll();
    // The product is looked up again by its id: a synchronisation may have replaced its row meanwhile.
    AppDelegate* appDelegate = AppDelegate::shared();
    platform::ObjectContext* context = appDelegate ? appDelegate->managedObjectContext() : nullptr;
    if (!context)
        return;
    const auto found = context->fetch(Product::entityName, [productID](const platform::ManagedObject* object) {
        return static_cast<const Product*>(object)->dbid() == productID;
    });
    if (found.empty())
        return;
    // If several rows share the id, the last match gets the image.
    appDelegate->fileManager()->writeData(bytes, static_cast<Product*>(found.back()));
    finishWithSuccess(true);
}
