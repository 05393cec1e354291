/*
 * A widget that reports itself to accessibility tools as a list item.
 */
#include "platform/CollectionViewItem.h"

#include "platform/AccessibleRole.h"

namespace platform
{

CollectionViewItem::CollectionViewItem(QWidget* parent)
    : QWidget(parent)
{
    setAccessibleRole(this, QAccessible::ListItem);
}

} // namespace platform
