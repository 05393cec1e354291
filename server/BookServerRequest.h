#pragma once

#include "server/FileServerRequest.h"

class Product;

// Asks for the download address of the book file of a product's current edition ("book").
class BookServerRequest : public FileServerRequest
{
public:
    // The edition is read once, here: `book_id` is its id, or 0 for a product without editions.
    explicit BookServerRequest(const Product* product);
};
