/*
 * Builds the soundpackage request, sending the edition's id as book_id, or 0 without an edition.
 */
#include "server/SoundpackageServerRequest.h"

#include "model/Book.h"

SoundpackageServerRequest::SoundpackageServerRequest(const Book* book)
    : FileServerRequest(QStringLiteral("soundpackage"))
{
    addRequestParameter(QStringLiteral("book_id"), QString::number(book ? book->dbid() : 0));
}
