#include "server/BookServerRequest.h"

#include "model/Book.h"
#include "model/Product.h"

BookServerRequest::BookServerRequest(const Product* product)
    : FileServerRequest(QStringLiteral("book"))
{
    const Book* book = product->mostRecentlyUsedBook();
    addRequestParameter(QStringLiteral("book_id"), QString::number(book ? book->dbid() : 0));
}
