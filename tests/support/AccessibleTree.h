#pragma once

#include <QAccessible>
#include <QString>
#include <QStringList>

#include <vector>

class QAccessibleInterface;
class QWidget;

// A window's accessible tree walked as a screen reader walks it, through Qt's accessibility interface.
// The content of a web page is the page's own and is not entered; menus are read although they are closed.
class AccessibleTree
{
public:
    struct Found {
        QAccessible::Role role;
        QString name;
        QAccessible::State state;
        // The text of the label that names it through a relation, as this desktop reads a field's label.
        QString label;
        QString description;
        QObject* object;
    };

    explicit AccessibleTree(QWidget* window);

    // Every control a user can act on, disabled ones aside, that a screen reader cannot tell by a name,
    // with its path: no name or label, a name without a letter or digit (a glyph such as "+" or "›" is
    // read out as a symbol), or a combo box without a label (on this desktop its name is the item it shows).
    QStringList unnamedControls() const { return m_unnamed; }
    std::vector<Found> withRole(QAccessible::Role role) const;
    // What the tree says of the widget; an empty name and role NoRole when the walk did not reach it.
    Found of(const QObject* object) const;
    int controls() const { return m_controls; }

private:
    void walk(QAccessibleInterface* node, const QString& path);

    std::vector<Found> m_all;
    QStringList m_unnamed;
    int m_controls = 0;
};
