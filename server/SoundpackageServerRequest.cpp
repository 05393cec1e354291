#include "server/SoundpackageServerRequest.h"

#include "model/Book.h"
#include "model/Product.h"

SoundpackageServerRequest::SoundpackageServerRequest(const Product* product)
    : FileServerRequest(QStringLiteral("soundpackage"))
{
    const Book* book = product->mostRecentlyUsedBook();
    addRequestParameter(QStringLiteral("book_id"), QString::number(book ? book->dbid() : 0));
}
