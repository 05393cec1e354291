#pragma once

#include "tools/standin/Account.h"
#include "tools/standin/CatalogProduct.h"

#include <QByteArray>
#include <QColor>
#include <QString>

#include <vector>

namespace standin
{

// The sample library the stand-in serves, built in one place: accounts, products with their editions,
// covers, book files and the read-aloud soundtrack of one edition. Covers need a QGuiApplication.
//
// Products: 101 "Fjellets hemmelighet" (editions 1011 Bokmål, with soundtrack version 1, and 1012 Nynorsk),
// 102 "Matematikk 8" (1021), 103 "Nordlys over Tromsø" (1031 Bokmål, 1032 Engelsk), 104 "Været i Norge"
// (1041, twelve pages, its page tree's count of pages damaged to 0), and 901, an audio book of type 2 (9011)
// that the reader drops.
class SampleLibrary
{
public:
    static constexpr int demoUserId = 1001;
    static QString demoEmail() { return QStringLiteral("demo@lesora.example"); }
    static QString demoPassword() { return QStringLiteral("demo"); }
    static QString demoFeideUsername() { return QStringLiteral("demo"); }

    static std::vector<Account> accounts();
    static std::vector<CatalogProduct> products();

    // A book file of a title page and pages of text with page footers ("Side N"), chapters in the outline
    // (one entry every second page, with a child entry on the page after), and page 4 (when there is one)
    // with its crop box offset from its media box.
    static CatalogBook book(
        int id, const QString& title, const QString& author, const QString& language, int pageCount);
    // The book file (as `book` writes it) with its page tree's count of pages set to 0: Poppler then finds no
    // pages, while Qt PDF counts the pages the tree holds.
    static QByteArray withUncountedPageTree(QByteArray pdf, int pageCount);
    static CatalogProduct product(
        int id, const QString& title, const QString& author, const QColor& coverColour, std::vector<CatalogBook> books);

    // The recorded speech of the soundtrack: "Det var en gang." and "Et lite fjell." (MP3).
    static QByteArray speechRecording();
    static constexpr double firstPhraseEnd = 1.31;
    static constexpr double secondPhraseEnd = 2.59;
};

} // namespace standin
