#pragma once

#include "tools/standin/CatalogProduct.h"

#include <QString>

#include <mutex>
#include <optional>
#include <vector>

namespace standin
{

// What the service offers: its products (every account holds all of them) and what it says about the
// reader's newest version. Used from the server's threads and the test's thread at once.
class Catalog
{
public:
    void setProducts(std::vector<CatalogProduct> products);
    // Adds the product, replacing one with the same id.
    void add(const CatalogProduct& product);
    std::vector<CatalogProduct> products() const;
    std::optional<CatalogProduct> product(int productId) const;
    std::optional<CatalogBook> book(int bookId) const;

    void setUpdateAvailable(bool available);
    bool updateAvailable() const;
    void setMostRecentAppVersion(const QString& version);
    QString mostRecentAppVersion() const;

private:
    mutable std::mutex m_mutex;
    std::vector<CatalogProduct> m_products;
    bool m_updateAvailable = false;
    QString m_mostRecentAppVersion = QStringLiteral("1.4.0");
};

} // namespace standin
