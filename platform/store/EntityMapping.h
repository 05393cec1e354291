#pragma once

#include "platform/store/ObjectModel.h"
#include "platform/store/ValueRecord.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace platform
{

// One entity of a model with its names resolved to indexes once, so that the hot paths (loading, saving,
// keeping inverses in step) never look a name up, and with the SQL that maps it to its table.
//
// Every attribute and relationship has a change slot: attribute i is slot i, relationship r is slot
// attributeCount + r; an entity has at most 64. Slots of stored attributes and to-one relationships are
// columns.
class EntityMapping
{
public:
    // Checks that the model is consistent (unique names, known destinations, paired inverses, every
    // to-many the inverse of a to-one) and resolves it; false with a reason otherwise.
    static bool resolve(const ObjectModel& model, std::vector<EntityMapping>* mappings, QString* error);

    const EntityDescription& description() const { return *m_description; }
    int index() const { return m_index; }

    int attributeIndex(const QString& name) const { return m_attributeIndexes.value(name, -1); }
    int relationshipIndex(const QString& name) const { return m_relationshipIndexes.value(name, -1); }

    int attributeCount() const { return int(m_description->attributes.size()); }
    int relationshipCount() const { return int(m_description->relationships.size()); }
    int slotCount() const { return attributeCount() + relationshipCount(); }
    int relationshipSlot(int relationship) const { return attributeCount() + relationship; }

    bool isToMany(int relationship) const { return m_description->relationships[relationship].toMany; }
    bool hasToOne() const { return m_hasToOne; }
    bool hasToMany() const { return m_hasToMany; }
    int destination(int relationship) const { return m_destinations[relationship]; }
    int inverse(int relationship) const { return m_inverses[relationship]; }

    // The slots that have a column, in column order.
    const std::vector<int>& columnSlots() const { return m_columnSlots; }
    const ValueLayout& layout() const { return m_layout; }

    QStringList createStatements() const;
    // Column names the file's table must have.
    QStringList requiredColumns() const;
    QString tableName() const { return m_description->name; }
    QString selectStatement() const;
    QString insertStatement() const;
    QString deleteStatement() const;
    // Sets the given slots (each one a column) of one row; the row's key is the last parameter.
    QString updateStatement(const std::vector<int>& changedSlots) const;

    static QString primaryKey() { return QStringLiteral("_pk"); }
    static QString quoted(const QString& identifier);

private:
    QString columnName(int slot) const;

    const EntityDescription* m_description = nullptr;
    int m_index = 0;
    QHash<QString, int> m_attributeIndexes;
    QHash<QString, int> m_relationshipIndexes;
    std::vector<int> m_destinations;
    std::vector<int> m_inverses;
    std::vector<int> m_columnSlots;
    ValueLayout m_layout;
    bool m_hasToOne = false;
    bool m_hasToMany = false;
};

} // namespace platform
