#pragma once

#include "platform/Settings.h"
#include "server/XMLAnswerBuffer.h"
#include "server/XMLServerRequest.h"

#include <QHash>

#include <vector>

class Product;

namespace platform
{
class ObjectContext;
}

// Asks for the user's library ("sync"), telling the service when the user last synchronised and which
// products this computer holds already.
//
// The answer, a whole library, is collected where libxml2 reads it and read in one streaming pass
// (SyncAnswerReader) instead of through a document tree: getProductsForManagedObjectContext reads it
// once, rows and all, and lets its bytes go; the root's attributes and whether the answer is readable
// stay for the readers below. A reader asked before the products reads the root from a copy and keeps
// the bytes for them. responseData() stays empty.
class SyncXMLRequest : public XMLServerRequest
{
public:
    // The whole library comes in one answer, far larger than other answers: 50,000 products with three
    // editions each take about 100 MiB.
    static constexpr qint64 libraryAnswerSizeLimit = 256 * 1024 * 1024;

    // A null text leaves `has_product_ids` out; an empty one sends it empty.
    SyncXMLRequest(qint32 lastSync, const QString& hasProductIDs);

    // False for an answer that is not UTF-8, not well-formed, carries a document type, exceeds the size
    // limit or would bring more products than one answer may; it then reads as empty.
    bool isReadable();
    QString XMLAttributeFromRoot(const QString& name) override;
    // The empty text when the answer names no version.
    QString getMostRecentAppVersion();
    bool updateAvailable();
    // The answer's products of type 1 with their books, as new rows of the context that nobody owns
    // yet; nothing is saved. None when the answer is unreadable or demands a sign-out; without a context
    // only the root is read. The rows are made once: a later call gives none.
    std::vector<Product*> getProductsForManagedObjectContext(platform::ObjectContext* context);

protected:
    qint64 answerSizeLimit() const override { return libraryAnswerSizeLimit; }
    int deadline() const override { return platform::Settings::current().libraryRequestDeadline; }
    void appendReceivedData(const QByteArray& data) override;
    void clearReceivedData() override;

private:
    void readRoot();
    void requireFinished() const;

    XMLAnswerBuffer m_answer;
    // Memory ran out while the answer arrived: it counts as unreadable.
    bool m_answerLost = false;
    bool m_rootRead = false;
    bool m_productsRead = false;
    bool m_readable = false;
    QHash<QString, QString> m_rootAttributes;
};
