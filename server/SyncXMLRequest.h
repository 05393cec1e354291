#pragma once

#include "server/XMLServerRequest.h"

#include <vector>

class Product;

namespace platform
{
class ObjectContext;
}

// Asks for the user's library ("sync"), telling the service when the user last synchronised and which
// products this computer holds already.
class SyncXMLRequest : public XMLServerRequest
{
public:
    // The whole library comes in one answer, far larger than other answers: 50,000 products with three
    // editions each take about 100 MiB.
    static constexpr qint64 libraryAnswerSizeLimit = 256 * 1024 * 1024;

    // A null text leaves `has_product_ids` out; an empty one sends it empty.
    SyncXMLRequest(qint32 lastSync, const QString& hasProductIDs);

    // The empty text when the answer names no version.
    QString getMostRecentAppVersion();
    bool updateAvailable();
    // The answer's products of type 1 with their books, as new rows of the context that nobody owns
    // yet; nothing is saved.
    std::vector<Product*> getProductsForManagedObjectContext(platform::ObjectContext* context);

    // The same reading for an answer at hand, whichever way it arrived.
    static std::vector<Product*> productsFromAnswer(const XMLAnswer& answer, platform::ObjectContext* context);

protected:
    qint64 answerSizeLimit() const override { return libraryAnswerSizeLimit; }
};
