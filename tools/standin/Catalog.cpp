/*
 * Holds the products and the update flags behind one mutex; every reader returns a copy taken
 * under the lock, so callers never see a later change half made.
 */
#include "tools/standin/Catalog.h"

#include <algorithm>

namespace standin
{

void Catalog::setProducts(std::vector<CatalogProduct> products)
{
    std::lock_guard lock(m_mutex);
    // Replaces the whole list at once; products added earlier are dropped.
    m_products = std::move(products);
}

void Catalog::add(const CatalogProduct& product)
{
    std::lock_guard lock(m_mutex);
    // Replacing in place keeps the product's position in products().
    const auto it = std::find_if(
        m_products.begin(), m_products.end(), [&](const CatalogProduct& held) { return held.id == product.id; });
    if (it != m_products.end())
        *it = product;
    else
        m_products.push_back(product);
}

std::vector<CatalogProduct> Catalog::products() const
{
    std::lock_guard lock(m_mutex);
    return m_products;
}

std::optional<CatalogProduct> Catalog::product(int productId) const
{
    std::lock_guard lock(m_mutex);
    // Linear search; with duplicate ids the first product wins.
    for (const CatalogProduct& product : m_products) {
        if (product.id == productId)
            return product;
    }
    return std::nullopt;
}

std::optional<CatalogBook> Catalog::book(int bookId) const
{
    std::lock_guard lock(m_mutex);
    // Book ids are searched across every product; the first edition with the id is returned,
    // whichever product holds it.
    for (const CatalogProduct& product : m_products) {
        for (const CatalogBook& book : product.books) {
            if (book.id == bookId)
                return book;
        }
    }
    return std::nullopt;
}

void Catalog::setUpdateAvailable(bool available)
{
    std::lock_guard lock(m_mutex);
    m_updateAvailable = available;
}

bool Catalog::updateAvailable() const
{
    std::lock_guard lock(m_mutex);
    return m_updateAvailable;
}

void Catalog::setMostRecentAppVersion(const QString& version)
{
    std::lock_guard lock(m_mutex);
    m_mostRecentAppVersion = version;
}

QString Catalog::mostRecentAppVersion() const
{
    std::lock_guard lock(m_mutex);
    return m_mostRecentAppVersion;
}

} // namespace standin
