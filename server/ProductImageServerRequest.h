#pragma once

#include "server/FileServerRequest.h"

class Product;
class QNetworkReply;

// Fetches a product's cover: asks for its address ("product_image"), then downloads the image itself and
// hands it to the file store, which writes it and announces it. It has no delegate; the file store keeps
// it, and its image transfer keeps it alive until the image has been handled.
class ProductImageServerRequest : public FileServerRequest
{
public:
    // The transfer of the image gives up when it makes no progress for this long.
    static constexpr int imageTransferTimeout = 60 * 1000;

    ProductImageServerRequest(Product* product, const QString& resolution);

protected:
    void connectionDidFinishLoading() override;

private:
    void startImageTransfer(const QUrl& address, qint32 productID);
    void imageTransferDidEnd(QNetworkReply* reply, qint32 productID);

    // The product by its id only: a synchronisation may replace its row, and a save then frees the old one.
    qint32 m_productID;
};
