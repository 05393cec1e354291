#pragma once

#include <QByteArray>
#include <QString>

namespace standin
{

// One language edition of a product as the service lists it, with the files it hands out for it.
struct CatalogBook {
    int id = 0;
    QString degr;
    QString title;
    QString author;
    QString language;
    int numberOfPages = 0;
    int defaultPage = 1;
    QString isbn;
    QString publishYear;
    QString productIdentifier;
    QString textDescription;
    QByteArray pdf; // the book file
    int soundtrackVersion = 0; // the latest soundtrack package; 0: none
    QByteArray soundtrack; // that package
};

} // namespace standin
