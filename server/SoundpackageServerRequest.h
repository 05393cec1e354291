#pragma once

#include "server/FileServerRequest.h"

class Product;

// Asks for the download address of the read-aloud soundtrack package of a product's current edition ("soundpackage").
class SoundpackageServerRequest : public FileServerRequest
{
public:
    // The edition is read once, here: `book_id` is its id, or 0 for a product without editions.
    explicit SoundpackageServerRequest(const Product* product);
};
