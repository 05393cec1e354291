#pragma once

#include "tools/standin/CatalogBook.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace standin
{

// A product of the service: type 1 is a book the reader lists, other types are dropped by it.
struct CatalogProduct {
    int id = 0;
    int type = 1;
    QString title;
    QString author;
    QString publisher;
    QString category;
    QByteArray cover; // PNG
    std::vector<CatalogBook> books;
};

} // namespace standin
