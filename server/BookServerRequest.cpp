/*
 * Builds the "book" file request, sending the given edition's id as book_id, or 0 when none is
 * given.
 */
#include "server/BookServerRequest.h"

#include "model/Book.h"

BookServerRequest::BookServerRequest(const Book* book)
    : FileServerRequest(QStringLiteral("book"))
{
    addRequestParameter(QStringLiteral("book_id"), QString::number(book ? book->dbid() : 0));
}
