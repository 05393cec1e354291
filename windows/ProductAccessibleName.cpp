/*
 * Gives an empty name for no product, the title alone when there is no author, and otherwise
 * "title av author".
 */
#include "windows/ProductAccessibleName.h"

#include "model/Product.h"

QString productAccessibleName(const Product* product)
{
    if (!product)
        return QString();
    if (product->author().isEmpty())
        return product->title();
    return QStringLiteral("%1 av %2").arg(product->title(), product->author());
}
