#pragma once

#include "server/FileServerRequest.h"

class Book;

// Asks for the download address of the read-aloud soundtrack package of one edition ("soundpackage").
class SoundpackageServerRequest : public FileServerRequest
{
public:
    // `book_id` is the edition's id, or 0 for none: the package asked for is that of the edition given,
    // whichever edition of its product is current.
    explicit SoundpackageServerRequest(const Book* book);
};
