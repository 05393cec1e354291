#include "platform/ui/AccessibleRole.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace platform
{

void setAccessibleRole(QWidget* widget, QAccessible::Role role)
{
    // Registered for the widget, the interface is found before any that Qt would make for its class,
    // and goes with the widget.
    QAccessible::registerAccessibleInterface(new QAccessibleWidget(widget, role));
}

} // namespace platform
