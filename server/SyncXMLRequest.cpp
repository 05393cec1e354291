#include "server/SyncXMLRequest.h"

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
    // Reading the answer checks the status even when it has been read already.
    QByteArray answer = takeResponseData();
    if (m_productsRead)
        return {};
    m_productsRead = true;
    m_rootRead = true;
    SyncAnswerReader reader(context);
    m_readable = reader.read(std::move(answer), libraryAnswerSizeLimit);
    m_rootAttributes = reader.rootAttributes();
    return reader.products();
}

void SyncXMLRequest::readRoot()
{
    const QByteArray answer = responseData();
    if (m_rootRead)
        return;
    m_rootRead = true;
    SyncAnswerReader reader(nullptr);
    m_readable = reader.read(QByteArray(answer), libraryAnswerSizeLimit);
    m_rootAttributes = reader.rootAttributes();
}
