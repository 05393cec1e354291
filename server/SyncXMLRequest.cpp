#include "server/SyncXMLRequest.h"

#include "app/Common.h"
#include "model/Book.h"
#include "model/Product.h"
#include "platform/ObjectContext.h"

namespace
{

// Absent or not a number: 0.
qint32 integer(const QString& text)
{
    return numberFromString(text).value_or(0);
}

void addBookFromEntry(const XMLElement& entry, Product* product, platform::ObjectContext* context)
{
    const auto text = [&entry](const char* name) { return entry.lastChildElement(QLatin1String(name)).text(); };
    // A text the entry leaves out is stored as no value over the row's empty one.
    auto* book = insertNewObjectWithEmptyStrings<Book>(context);
    book->setDbid(integer(entry.attribute(QStringLiteral("id"))));
    book->setDegr(entry.attribute(QStringLiteral("degr")));
    book->setTitle(text("title"));
    book->setAuthor(text("author"));
    book->setLanguage(text("language"));
    book->setNumberOfPages(integer(text("numberofpages")));
    book->setDefaultPage(integer(text("defaultpage")));
    book->setIsbn(text("isbn"));
    book->setPublishYear(text("publishyear"));
    book->setProductIdentifier(text("productidentifier"));
    book->setTextDescription(text("textdescription"));
    book->setLatestElementSetVersion(integer(text("latestelementsetversion")));
    book->setLatestElementSetFilesize(integer(text("latestelementsetfilesize")));
    book->setParentProduct(product);
}

} // namespace

SyncXMLRequest::SyncXMLRequest(qint32 lastSync, const QString& hasProductIDs)
    : XMLServerRequest(QStringLiteral("sync"))
{
    addRequestParameter(QStringLiteral("last_sync"), QString::number(lastSync));
    addRequestParameter(QStringLiteral("has_product_ids"), hasProductIDs);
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
    ensureXMLHasBeenParsed();
    return xmlDocument() ? productsFromAnswer(*xmlDocument(), context) : std::vector<Product*>();
}

std::vector<Product*> SyncXMLRequest::productsFromAnswer(const XMLAnswer& answer, platform::ObjectContext* context)
{
    std::vector<Product*> products;
    for (const XMLElement& entry :
        answer.elementFromRoot(QStringLiteral("products")).childElements(QStringLiteral("product"))) {
        // The plain insert leaves the texts without a value, so that the merge can tell which ones the
        // entry left out.
        auto* product = static_cast<Product*>(context->insertNewObject(Product::entityName));
        product->setDbid(integer(entry.attribute(QStringLiteral("id"))));
        product->setType(integer(entry.attribute(QStringLiteral("type"))));
        if (product->type() != 1) {
            context->deleteObject(product);
            continue;
        }
        product->setTitle(entry.attribute(QStringLiteral("title")));
        product->setAuthor(entry.attribute(QStringLiteral("author")));
        product->setPublisher(entry.attribute(QStringLiteral("publisher")));
        product->setCategory(entry.attribute(QStringLiteral("category")));
        for (const XMLElement& bookEntry : entry.childElements(QStringLiteral("book")))
            addBookFromEntry(bookEntry, product, context);
        products.push_back(product);
    }
    return products;
}
