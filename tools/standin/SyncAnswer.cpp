/*
 * Builds the sync document with XmlElement: a response root carrying success and the flags as
 * attributes, one products child, and per product an element with the product's attributes and one
 * book child for each of its editions. A book's id and degr are attributes, and its other values
 * are child elements. Booleans are written as "1" or "0" through flag().
 */
#include "tools/standin/SyncAnswer.h"

#include "tools/standin/XmlElement.h"

namespace standin
{

namespace
{

    QString flag(bool value)
    {
        return value ? QStringLiteral("1") : QStringLiteral("0");
    }

    // The soundtrack's byte size is reported only when the version is above 0: version 1 with a
    // 20480-byte package gives "1" and "20480", while version 0 gives "0" and "0" whatever bytes
    // the book holds.
    XmlElement bookElement(const CatalogBook& book)
    {
        XmlElement element(QStringLiteral("book"));
        element.attribute(QStringLiteral("id"), QString::number(book.id))
            .attribute(QStringLiteral("degr"), book.degr)
            .child(QStringLiteral("title"), book.title)
            .child(QStringLiteral("author"), book.author)
            .child(QStringLiteral("language"), book.language)
            .child(QStringLiteral("numberofpages"), QString::number(book.numberOfPages))
            .child(QStringLiteral("defaultpage"), QString::number(book.defaultPage))
            .child(QStringLiteral("isbn"), book.isbn)
            .child(QStringLiteral("publishyear"), book.publishYear)
            .child(QStringLiteral("productidentifier"), book.productIdentifier)
            .child(QStringLiteral("textdescription"), book.textDescription)
            .child(QStringLiteral("latestelementsetversion"), QString::number(book.soundtrackVersion))
            .child(QStringLiteral("latestelementsetfilesize"),
                QString::number(book.soundtrackVersion > 0 ? book.soundtrack.size() : 0));
        return element;
    }

} // namespace

// Products keep the vector's order. With no products the list has neither children nor text and is
// written as an empty <products/> element. success is always "1".
QByteArray SyncAnswer::document(const std::vector<CatalogProduct>& products, const Flags& flags)
{
    XmlElement list(QStringLiteral("products"));
    for (const CatalogProduct& product : products) {
        XmlElement element(QStringLiteral("product"));
        element.attribute(QStringLiteral("id"), QString::number(product.id))
            .attribute(QStringLiteral("type"), QString::number(product.type))
            .attribute(QStringLiteral("title"), product.title)
            .attribute(QStringLiteral("author"), product.author)
            .attribute(QStringLiteral("publisher"), product.publisher)
            .attribute(QStringLiteral("category"), product.category);
        // Editions keep the order of product.books.
        for (const CatalogBook& book : product.books)
            element.child(bookElement(book));
        // Moved into the list only after its books are added, because child() takes the element by
        // value.
        list.child(std::move(element));
    }
    XmlElement root(QStringLiteral("response"));
    root.attribute(QStringLiteral("success"), QStringLiteral("1"))
        .attribute(QStringLiteral("forcelogout"), flag(flags.forceLogout))
        .attribute(QStringLiteral("updateavailable"), flag(flags.updateAvailable))
        .attribute(QStringLiteral("mostrecentappversion"), flags.mostRecentAppVersion)
        .child(std::move(list));
    return root.document();
}

} // namespace standin
