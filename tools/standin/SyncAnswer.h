#pragma once

#include "tools/standin/CatalogProduct.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace standin
{

// The answer of the "sync" action: the root's flags and the product tree with the books' elements.
// Tests that need an answer of their own build one from products here and script it.
class SyncAnswer
{
public:
    struct Flags {
        bool updateAvailable = false;
        bool forceLogout = false;
        QString mostRecentAppVersion = QStringLiteral("1.4.0");
    };

    static QByteArray document(const std::vector<CatalogProduct>& products, const Flags& flags);
};

} // namespace standin
