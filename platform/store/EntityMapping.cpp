/*
 * Turns an ObjectModel into one mapping per entity and builds the SQL each mapping uses. resolve()
 * checks the model and fills name-to-index tables, destination and inverse indexes, the column
 * slots and a ValueLayout; the statement builders then read only that resolved state. SELECT,
 * INSERT and the schema check all list columns in requiredColumns() order: the key first, then
 * columnSlots(). Identifiers in every statement pass through quoted().
 */
#include "platform/store/EntityMapping.h"

#include <QSet>

#include <algorithm>

namespace platform
{

namespace
{

    // INTEGER covers Int32, Int64 and Bool, and any value outside the switch.
    QString sqlType(AttributeType type)
    {
        switch (type) {
        case AttributeType::Float:
            return QStringLiteral("REAL");
        case AttributeType::String:
            return QStringLiteral("TEXT");
        case AttributeType::Int32:
        case AttributeType::Int64:
        case AttributeType::Bool:
            break;
        }
        return QStringLiteral("INTEGER");
    }

} // namespace

// Two passes are needed because a relationship may name an entity later in the list. The first
// pass only indexes entity names, and the second resolves each entity against that index. Any
// failure returns false with error set and leaves *mappings untouched, because result is moved in
// only at the end. Each mapping keeps a pointer into model.entities, so that model must outlive
// the mappings.
bool EntityMapping::resolve(const ObjectModel& model, std::vector<EntityMapping>* mappings, QString* error)
{
    QHash<QString, int> entityIndexes;
    for (int i = 0; i < int(model.entities.size()); ++i) {
        const QString& name = model.entities[i].name;
        if (name.isEmpty() || entityIndexes.contains(name)) {
            *error = QStringLiteral("entity name \"%1\" is empty or used twice").arg(name);
            return false;
        }
        entityIndexes.insert(name, i);
    }

    std::vector<EntityMapping> result(model.entities.size());
    for (int i = 0; i < int(model.entities.size()); ++i) {
        const EntityDescription& entity = model.entities[i];
        EntityMapping& mapping = result[i];
        mapping.m_description = &entity;
        mapping.m_index = i;
        // Seeding the set with the key name reserves it, so an attribute or relationship called
        // _pk is refused like a duplicate. Attributes and relationships share this set, so neither
        // may reuse the other's names.
        QSet<QString> names { primaryKey() };
        for (int a = 0; a < int(entity.attributes.size()); ++a) {
            const QString& name = entity.attributes[a].name;
            if (name.isEmpty() || names.contains(name)) {
                *error = QStringLiteral("%1.%2: name is empty, reserved or used twice").arg(entity.name, name);
                return false;
            }
            names.insert(name);
            mapping.m_attributeIndexes.insert(name, a);
            // A transient attribute gets a change slot but no column.
            if (!entity.attributes[a].transient)
                mapping.m_columnSlots.push_back(a);
        }
        for (int r = 0; r < int(entity.relationships.size()); ++r) {
            const RelationshipDescription& relationship = entity.relationships[r];
            const QString where = entity.name + u'.' + relationship.name;
            if (relationship.name.isEmpty() || names.contains(relationship.name)) {
                *error = where + QStringLiteral(": name is empty, reserved or used twice");
                return false;
            }
            names.insert(relationship.name);
            mapping.m_relationshipIndexes.insert(relationship.name, r);

            const int destination = entityIndexes.value(relationship.destination, -1);
            if (destination < 0) {
                *error = where + QStringLiteral(": unknown destination \"%1\"").arg(relationship.destination);
                return false;
            }
            // The inverse must name this relationship back and point at this entity. For example,
            // Note.folder → Folder with inverse notes needs Folder.notes → Note with inverse
            // folder.
            const auto& candidates = model.entities[destination].relationships;
            const auto inverse = std::find_if(candidates.begin(), candidates.end(),
                [&](const RelationshipDescription& other) { return other.name == relationship.inverse; });
            if (inverse == candidates.end() || inverse->inverse != relationship.name
                || inverse->destination != entity.name) {
                *error = where + QStringLiteral(": inverse \"%1\" does not point back").arg(relationship.inverse);
                return false;
            }
            // Two to-ones or two to-manys are refused, so every to-many is backed by exactly one
            // to-one column on the other side.
            if (inverse->toMany == relationship.toMany) {
                *error = where + QStringLiteral(": only a to-one paired with a to-many is supported");
                return false;
            }
            mapping.m_destinations.push_back(destination);
            mapping.m_inverses.push_back(int(inverse - candidates.begin()));
            (relationship.toMany ? mapping.m_hasToMany : mapping.m_hasToOne) = true;
            // Only the to-one side is stored, as an INTEGER column holding the target's key.
            if (!relationship.toMany)
                mapping.m_columnSlots.push_back(mapping.relationshipSlot(r));
        }
        // The cap keeps each slot within one bit of a 64-bit change mask. For example, 60
        // attributes and 5 relationships make 65 slots and are refused. A false from
        // ValueLayout::make is reported with the same message.
        if (mapping.slotCount() > 64 || !ValueLayout::make(entity, mapping.m_hasToOne, &mapping.m_layout)) {
            *error = QStringLiteral("%1: more than 64 attributes and relationships").arg(entity.name);
            return false;
        }
    }
    *mappings = std::move(result);
    return true;
}

// Doubles each inner double quote and wraps the result, so a"b becomes "a""b".
QString EntityMapping::quoted(const QString& identifier)
{
    QString result = identifier;
    result.replace(u'"', QStringLiteral("\"\""));
    return u'"' + result + u'"';
}

// With 3 attributes, slot 4 is relationship 1.
QString EntityMapping::columnName(int slot) const
{
    return slot < attributeCount() ? m_description->attributes[slot].name
                                   : m_description->relationships[slot - attributeCount()].name;
}

// For entity Note with text title and to-one folder, this yields CREATE TABLE "Note" ("_pk"
// INTEGER PRIMARY KEY, "title" TEXT, "folder" INTEGER), then CREATE INDEX "Note_folder" ON "Note"
// ("folder").
QStringList EntityMapping::createStatements() const
{
    QStringList columns { quoted(primaryKey()) + QStringLiteral(" INTEGER PRIMARY KEY") };
    QStringList statements;
    for (int slot : m_columnSlots) {
        if (slot < attributeCount()) {
            columns << quoted(columnName(slot)) + u' ' + sqlType(m_description->attributes[slot].type);
        } else {
            columns << quoted(columnName(slot)) + QStringLiteral(" INTEGER");
            // Inverses and delete rules walk from a row to the rows that point at it.
            statements << QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                              .arg(quoted(tableName() + u'_' + columnName(slot)), quoted(tableName()),
                                  quoted(columnName(slot)));
        }
    }
    // The table goes first because its indexes need it to exist when the statements run in order.
    statements.prepend(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(tableName()), columns.join(u", ")));
    return statements;
}

QStringList EntityMapping::requiredColumns() const
{
    QStringList columns { primaryKey() };
    for (int slot : m_columnSlots)
        columns << columnName(slot);
    return columns;
}

// Rows come back in ascending key order. Column 0 is the key and column c + 1 holds
// columnSlots()[c].
QString EntityMapping::selectStatement() const
{
    QStringList columns;
    for (const QString& column : requiredColumns())
        columns << quoted(column);
    return QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
        .arg(columns.join(u", "), quoted(tableName()), quoted(primaryKey()));
}

// There is one positional parameter per required column, so values are bound in requiredColumns()
// order.
QString EntityMapping::insertStatement() const
{
    QStringList columns;
    QStringList parameters;
    for (const QString& column : requiredColumns()) {
        columns << quoted(column);
        parameters << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(quoted(tableName()), columns.join(u", "), parameters.join(u", "));
}

QString EntityMapping::deleteStatement() const
{
    return QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(quoted(tableName()), quoted(primaryKey()));
}

// Parameters 1 to n take the slots' values in the given order, and parameter n + 1 takes the key.
QString EntityMapping::updateStatement(const std::vector<int>& changedSlots) const
{
    QStringList assignments;
    for (int slot : changedSlots)
        assignments << quoted(columnName(slot)) + QStringLiteral(" = ?");
    return QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
        .arg(quoted(tableName()), assignments.join(u", "), quoted(primaryKey()));
}

} // namespace platform
