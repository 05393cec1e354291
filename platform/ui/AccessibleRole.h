#pragma once

#include <QAccessible>

class QWidget;

namespace platform
{

// Gives a widget the role that assistive technology reports for it, where its Qt class says nothing of
// what it is to the user: a list made of widgets and its rows, a status line. Set it once, before the
// widget is first asked for its accessible interface (in its constructor or right after its layout is
// loaded).
void setAccessibleRole(QWidget* widget, QAccessible::Role role);

} // namespace platform
