#pragma once

#include "server/FileServerRequest.h"

class Book;

// Asks for the download address of the book file of one edition ("book").
class BookServerRequest : public FileServerRequest
{
public:
    // `book_id` is the edition's id, or 0 for none. The request names the edition it is given, never the
    // product's current one: a window that reads an edition gets that edition's file.
    explicit BookServerRequest(const Book* book);
};
