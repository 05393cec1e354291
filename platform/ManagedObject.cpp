/*
 * Implements rows of the object store. Each row holds one value per attribute, optional to-one and
 * to-many link tables, and change flags that enlist it with its context. attach must run before
 * any other call, because it sizes the tables from the entity mapping. Writes convert values to
 * the attribute's type and skip unchanged ones. Only to-one links are written directly; a to-many
 * set changes through the member's inverse to-one, and relink updates both sides before observers
 * are told.
 */
#include "platform/ManagedObject.h"

#include "platform/EntityMapping.h"
#include "platform/ObjectContext.h"

#include <stdexcept>

namespace platform
{

namespace
{

    QMetaType metaTypeOf(AttributeType type)
    {
        switch (type) {
        case AttributeType::Int32:
            return QMetaType::fromType<int>();
        case AttributeType::Int64:
            return QMetaType::fromType<qint64>();
        case AttributeType::Float:
            return QMetaType::fromType<float>();
        case AttributeType::Bool:
            return QMetaType::fromType<bool>();
        case AttributeType::String:
            break;
        }
        return QMetaType::fromType<QString>();
    }

    // New rows start with 0 and false; strings start absent. (A QVariant made from a bare QMetaType would
    // be null, that is absent, not 0.)
    QVariant defaultValue(AttributeType type)
    {
        switch (type) {
        case AttributeType::Int32:
            return 0;
        case AttributeType::Int64:
            return qint64(0);
        case AttributeType::Float:
            return 0.0f;
        case AttributeType::Bool:
            return false;
        case AttributeType::String:
            break;
        }
        return {};
    }

    // Null stays null, meaning absent. Other values are converted to the attribute's type or
    // rejected; for example, the text "12" stored into an Int32 attribute becomes 12.
    QVariant normalized(const QVariant& value, const AttributeDescription& attribute)
    {
        if (value.isNull())
            return {};
        const QMetaType type = metaTypeOf(attribute.type);
        if (value.metaType() == type)
            return value;
        QVariant converted = value;
        if (!converted.convert(type))
            throw std::invalid_argument(
                "value does not convert to the type of attribute " + attribute.name.toStdString());
        return converted;
    }

    // Requires both the same nullness and equality, so an absent value and an empty text never
    // count as the same.
    bool sameValue(const QVariant& a, const QVariant& b)
    {
        return a.isNull() == b.isNull() && a == b;
    }

} // namespace

ManagedObject::~ManagedObject() = default;

// Precondition: called once, before any access. Values start at their type's default, in the
// description's attribute order.
void ManagedObject::attach(ObjectContext* context, const EntityMapping* mapping, qint64 objectID)
{
    m_context = context;
    m_mapping = mapping;
    m_objectID = objectID;
    m_values.reserve(size_t(mapping->attributeCount()));
    for (const AttributeDescription& attribute : mapping->description().attributes)
        m_values.push_back(defaultValue(attribute.type));
    // Room only for the kinds of relationship the entity has; change flags come with the first change.
    // Most rows of a large store have one kind and never change, and opening makes every row.
    if (mapping->hasToOne())
        m_toOne.assign(size_t(mapping->relationshipCount()), nullptr);
    if (mapping->hasToMany())
        m_toMany.resize(size_t(mapping->relationshipCount()));
}

const EntityDescription& ManagedObject::entity() const
{
    return m_mapping->description();
}

QVariant ManagedObject::value(int attributeIndex) const
{
    return m_values.at(size_t(attributeIndex));
}

void ManagedObject::setValue(int attributeIndex, const QVariant& value)
{
    // An index outside the description throws std::out_of_range. A failed conversion throws before
    // anything is stored.
    const AttributeDescription& attribute = entity().attributes.at(size_t(attributeIndex));
    QVariant stored = normalized(value, attribute);
    // An equal write neither stores the value nor enlists the row as pending.
    if (sameValue(m_values[size_t(attributeIndex)], stored))
        return;
    m_values[size_t(attributeIndex)] = std::move(stored);
    // A transient attribute changes in memory but is never marked changed.
    if (!attribute.transient)
        markChanged(attributeIndex);
}

QVariant ManagedObject::value(const QString& attribute) const
{
    return value(attributeIndex(attribute));
}

void ManagedObject::setValue(const QString& attribute, const QVariant& value)
{
    setValue(attributeIndex(attribute), value);
}

ManagedObject* ManagedObject::toOne(int relationshipIndex) const
{
    checkRelationship(relationshipIndex, false);
    return m_toOne[size_t(relationshipIndex)];
}

void ManagedObject::setToOne(int relationshipIndex, ManagedObject* target)
{
    checkRelationship(relationshipIndex, false);
    // Relinking to the current target does nothing, even on a deleted row.
    if (m_toOne[size_t(relationshipIndex)] == target)
        return;
    if (target)
        checkMember(relationshipIndex, target);
    if (m_deleted)
        throw std::logic_error("a deleted object cannot be linked");
    changeToOne(relationshipIndex, target);
}

ManagedObject* ManagedObject::toOne(const QString& relationship) const
{
    return toOne(relationshipIndex(relationship, false));
}

void ManagedObject::setToOne(const QString& relationship, ManagedObject* target)
{
    setToOne(relationshipIndex(relationship, false), target);
}

const ObjectSet& ManagedObject::toMany(int relationshipIndex) const
{
    checkRelationship(relationshipIndex, true);
    return m_toMany[size_t(relationshipIndex)];
}

void ManagedObject::addToMany(int relationshipIndex, ManagedObject* member)
{
    checkRelationship(relationshipIndex, true);
    checkMember(relationshipIndex, member);
    // Works through the member's inverse to-one, which unlinks it from any previous owner and adds
    // it here. Example: adding a bookmark owned by user A to user B removes it from A's set.
    member->setToOne(m_mapping->inverse(relationshipIndex), this);
}

void ManagedObject::removeFromMany(int relationshipIndex, ManagedObject* member)
{
    checkRelationship(relationshipIndex, true);
    // Only a current member is unlinked, and any other object is ignored. The link is cleared
    // without the deleted-row check that setToOne makes.
    if (m_toMany[size_t(relationshipIndex)].contains(member))
        member->changeToOne(m_mapping->inverse(relationshipIndex), nullptr);
}

const ObjectSet& ManagedObject::toMany(const QString& relationship) const
{
    return toMany(relationshipIndex(relationship, true));
}

void ManagedObject::addToMany(const QString& relationship, ManagedObject* member)
{
    addToMany(relationshipIndex(relationship, true), member);
}

void ManagedObject::removeFromMany(const QString& relationship, ManagedObject* member)
{
    removeFromMany(relationshipIndex(relationship, true), member);
}

int ManagedObject::attributeIndex(const QString& name) const
{
    const int index = m_mapping->attributeIndex(name);
    if (index < 0)
        throw std::invalid_argument("unknown attribute " + name.toStdString());
    return index;
}

int ManagedObject::relationshipIndex(const QString& name, bool toMany) const
{
    const int index = m_mapping->relationshipIndex(name);
    if (index < 0)
        throw std::invalid_argument("unknown relationship " + name.toStdString());
    checkRelationship(index, toMany);
    return index;
}

void ManagedObject::checkRelationship(int relationshipIndex, bool toMany) const
{
    // Rejects an index out of range as well as a to-one index used as to-many, or the reverse.
    if (relationshipIndex < 0 || relationshipIndex >= m_mapping->relationshipCount()
        || m_mapping->isToMany(relationshipIndex) != toMany)
        throw std::invalid_argument(toMany ? "not a to-many relationship" : "not a to-one relationship");
}

void ManagedObject::checkMember(int relationshipIndex, const ManagedObject* member) const
{
    if (!member || member->m_context != m_context
        || member->m_mapping->index() != m_mapping->destination(relationshipIndex))
        throw std::invalid_argument("object does not belong to relationship "
            + entity().relationships[size_t(relationshipIndex)].name.toStdString());
    if (member->m_deleted)
        throw std::logic_error("a deleted object cannot be linked");
}

// Updates both sides: the old target's inverse set loses this row and the new target's set gains
// it. The old target is returned so it can be announced.
ManagedObject* ManagedObject::relink(int relationshipIndex, ManagedObject* target)
{
    ManagedObject* old = m_toOne[size_t(relationshipIndex)];
    const size_t inverse = size_t(m_mapping->inverse(relationshipIndex));
    if (old)
        old->m_toMany[inverse].remove(this);
    m_toOne[size_t(relationshipIndex)] = target;
    if (target)
        target->m_toMany[inverse].insert(this);
    return old;
}

void ManagedObject::changeToOne(int relationshipIndex, ManagedObject* target)
{
    ManagedObject* old = relink(relationshipIndex, target);
    // Only this row's slot is marked; the rows whose inverse sets changed are not flagged.
    markChanged(m_mapping->relationshipSlot(relationshipIndex));
    // Announced only once both sides agree, so an observer reads a consistent graph.
    const ManagedObject* owner = old ? old : target;
    // The old and new targets are of the same destination entity, so either one gives the inverse
    // name. At least one of them is non-null whenever this is reached.
    const QString& inverseName = owner->entity().relationships[size_t(m_mapping->inverse(relationshipIndex))].name;
    if (old)
        Q_EMIT m_context->relationshipChanged(old, inverseName);
    if (target)
        Q_EMIT m_context->relationshipChanged(target, inverseName);
}

void ManagedObject::markChanged(int slot)
{
    // Flags are allocated on the first change, one per slot, covering attributes and relationships
    // alike.
    if (m_changedSlots.empty())
        m_changedSlots.assign(size_t(m_mapping->slotCount()), false);
    m_changedSlots[size_t(slot)] = true;
    markPending();
}

void ManagedObject::markPending()
{
    // Enlists the row in the context's pending list once, however many changes follow.
    if (m_pending)
        return;
    m_pending = true;
    m_context->m_pending.push_back(this);
}

// Resets the flags so the next change enlists the row again; the context's list is not touched
// here.
void ManagedObject::clearChanges()
{
    m_changedSlots.clear();
    m_inserted = false;
    m_pending = false;
}

} // namespace platform
