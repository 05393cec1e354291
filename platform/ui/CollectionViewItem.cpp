/*
 * Builds an item as a plain widget; the view sets its identifier.
 */
#include "platform/ui/CollectionViewItem.h"

namespace platform
{

CollectionViewItem::CollectionViewItem(QWidget* parent)
    : QWidget(parent)
{
}

} // namespace platform
