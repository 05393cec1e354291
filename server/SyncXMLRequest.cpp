/*
 * Sends the last sync time and the held product ids, then reads the library answer only when first
 * asked. readRoot parses only the root, without a context, and leaves m_answer in place for later;
 * getProductsForManagedObjectContext moves the bytes into one full pass that also sets the root's
 * results.
 */
#include "server/SyncXMLRequest.h"

#include "app/Exceptions.h"
#include "server/SyncAnswerReader.h"

SyncXMLRequest::SyncXMLRequest(qint32 lastSync, const QString& hasProductIDs)
    : XMLServerRequest(QStringLiteral("sync"))
{
    addRequestParameter(QStringLiteral("last_sync"), QString::number(lastSync));
    addRequestParameter(QStringLiteral("has_product_ids"), hasProductIDs);
}

bool SyncXMLRequest::isReadable()
{
    readRoot();
    return m_readable;
}

QString SyncXMLRequest::XMLAttributeFromRoot(const QString& name)
{
    readRoot();
    return m_rootAttributes.value(name);
}

QString SyncXMLRequest::getMostRecentAppVersion()
{
    const QString version = XMLAttributeFromRoot(QStringLiteral("mostrecentappversion"));
    return version.isNull() ? QStringLiteral("") : version;
}

bool SyncXMLRequest::updateAvailable()
{
    return XMLAttributeFromRoot(QStringLiteral("updateavailable")) == QLatin1String("1");
}

std::vector<Product*> SyncXMLRequest::getProductsForManagedObjectContext(platform::ObjectContext* context)
{
    requireFinished();
    // A second call makes no rows: the first one moved the bytes out.
    if (m_productsRead)
        return {};
    m_productsRead = true;
    // The full pass gives the root too, so readRoot must never parse the emptied buffer.
    m_rootRead = true;
    SyncAnswerReader reader(context);
    // Memory lost while the answer arrived makes it unreadable even if what remains parses.
    m_readable = reader.read(std::move(m_answer), libraryAnswerSizeLimit) && !m_answerLost;
    m_rootAttributes = m_readable ? reader.rootAttributes() : QHash<QString, QString>();
    return m_readable ? reader.products() : std::vector<Product*>();
}

void SyncXMLRequest::readRoot()
{
    requireFinished();
    if (m_rootRead)
        return;
    m_rootRead = true;
    SyncAnswerReader reader(nullptr);
    m_readable = reader.read(XMLAnswerBuffer(m_answer.bytes()), libraryAnswerSizeLimit) && !m_answerLost;
    m_rootAttributes = m_readable ? reader.rootAttributes() : QHash<QString, QString>();
}

void SyncXMLRequest::requireFinished() const
{
    // Reading the answer checks the status even when it has been read already.
    if (status() != Finished)
        throw InvalidStateException("Status must be Finished");
}

void SyncXMLRequest::appendReceivedData(const QByteArray& data)
{
    if (!m_answer.append(data))
        m_answerLost = true;
}

void SyncXMLRequest::clearReceivedData()
{
    m_answer.clear();
    // Clearing starts the answer over, so an earlier loss no longer counts.
    m_answerLost = false;
}
