/*
 * Walks a window's accessibility tree depth first, from its root interface, and records every node
 * it reaches. Along the way it counts the enabled controls and keeps the path of each one that has
 * no readable name. The constructor does the whole walk once, and the query methods then filter
 * the recorded list.
 */
#include "tests/support/AccessibleTree.h"

#include "platform/ui/WebView.h"

#include <QMetaEnum>
#include <QWidget>

namespace
{

QString roleName(QAccessible::Role role)
{
    // Turns the role into its enum key, such as "PushButton", for use in paths.
    return QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(role));
}

bool saysSomething(const QString& text)
{
    // A text counts as a name only if at least one character is a letter or digit.
    for (const QChar c : text)
        if (c.isLetterOrNumber())
            return true;
    return false;
}

} // namespace

AccessibleTree::AccessibleTree(QWidget* window)
{
    walk(QAccessible::queryAccessibleInterface(window), QString());
}

std::vector<AccessibleTree::Found> AccessibleTree::withRole(QAccessible::Role role) const
{
    std::vector<Found> found;
    for (const Found& item : m_all)
        if (item.role == role)
            found.push_back(item);
    return found;
}

AccessibleTree::Found AccessibleTree::of(const QObject* object) const
{
    for (const Found& item : m_all)
        if (item.object == object)
            return item;
    // The value returned for an object the walk did not reach.
    return { QAccessible::NoRole, QString(), QAccessible::State(), QString(), QString(), nullptr };
}

void AccessibleTree::walk(QAccessibleInterface* node, const QString& path)
{
    if (!node || !node->isValid())
        return;
    const QAccessible::Role role = node->role();
    const QAccessible::State state = node->state();
    const bool menu = role == QAccessible::PopupMenu || role == QAccessible::MenuItem;
    // Hidden parts of a window, but closed menus and an idle busy indicator, are out of reach.
    if (state.invisible && !menu && role != QAccessible::ProgressBar)
        return;
    // On this desktop a field is named by its label, through a relation, as well as by its own name.
    const QString name = node->text(QAccessible::Name);
    QString label;
    // When several label relations exist, the last one's name is kept.
    for (const auto& [other, relation] : node->relations(QAccessible::Label))
        label = other->text(QAccessible::Name);
    // Each step adds /Role"name", so a Save button in a window named Main gets the path
    // /Window"Main"/PushButton"Save".
    const QString here = path + QLatin1Char('/') + roleName(role) + QLatin1Char('"') + name + QLatin1Char('"');
    m_all.push_back({ role, name, state, label, node->text(QAccessible::Description), node->object() });
    static const QList<QAccessible::Role> controlRoles { QAccessible::PushButton, QAccessible::Button,
        QAccessible::ComboBox, QAccessible::EditableText, QAccessible::ListItem, QAccessible::MenuItem,
        QAccessible::CheckBox, QAccessible::RadioButton, QAccessible::ProgressBar, QAccessible::List };
    // A node counts as a control if it takes focus or has one of the listed roles.
    const bool control = state.focusable || controlRoles.contains(role);
    if (control && !state.disabled) {
        ++m_controls;
        const bool named
            = role == QAccessible::ComboBox ? saysSomething(label) : saysSomething(name) || saysSomething(label);
        if (!named)
            m_unnamed.append(here);
    }
    // A web view is recorded, but its children are not entered.
    if (qobject_cast<platform::WebView*>(node->object()))
        return;
    for (int i = 0; i < node->childCount(); ++i)
        walk(node->child(i), here);
}
