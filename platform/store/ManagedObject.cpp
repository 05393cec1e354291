/*
 * Holds one object's attribute values and links and keeps every change in step with its inverse
 * and its context. Values live in a ValueRecord laid out by the entity's EntityMapping. The
 * QVariant and name-based calls convert or look up, then hand over to the typed setters, which end
 * in setFixedValue or setText. An effective change sets a bit in m_changedSlots and puts the
 * object once on the context's pending list; transient attributes are stored but never marked.
 * To-one links are the stored side: relink() moves the object between the old and new targets'
 * to-many sets, and no other method here edits those sets.
 */
#include "platform/store/ManagedObject.h"

#include "platform/store/EntityMapping.h"
#include "platform/store/ObjectContext.h"

#include <stdexcept>

namespace platform
{

namespace
{

    // Maps a model type to the QVariant type that value() returns for it. For example, Int64 maps
    // to qint64 and String to QString.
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

    // A null value passes through as null, meaning absent. A value already of the attribute's type
    // is returned as is. Anything else goes through QVariant::convert, and a failed conversion
    // throws before the object is touched.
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

} // namespace

ManagedObject::~ManagedObject() = default;

void ManagedObject::attach(ObjectContext* context, const EntityMapping* mapping, qint64 objectID)
{
    // attachForLoading leaves every value absent. This loop then marks each non-text attribute
    // present, so a new object's numbers and bools read as values rather than null QVariants,
    // while its texts stay absent.
    attachForLoading(context, mapping, objectID, 0);
    // New rows start with 0 and false; texts start absent.
    for (int attribute = 0; attribute < mapping->attributeCount(); ++attribute) {
        if (layout().attributes[size_t(attribute)].type != AttributeType::String)
            m_values.setAbsent(attribute, false);
    }
}

void ManagedObject::attachForLoading(
    ObjectContext* context, const EntityMapping* mapping, qint64 objectID, size_t textBytes)
{
    m_context = context;
    m_mapping = mapping;
    m_objectID = objectID;
    m_values.allocate(mapping->layout(), textBytes);
    // The array has one set per relationship, to-ones included. Only to-many indexes are used, and
    // checkRelationship admits those only on entities that have one, so the null array of other
    // entities is never indexed.
    if (mapping->hasToMany())
        m_toMany = std::make_unique<ObjectSet[]>(size_t(mapping->relationshipCount()));
}

const ValueLayout& ManagedObject::layout() const
{
    return m_mapping->layout();
}

const EntityDescription& ManagedObject::entity() const
{
    return m_mapping->description();
}

QVariant ManagedObject::value(int attributeIndex) const
{
    // at() throws std::out_of_range for a bad index before the absent check reads any bits.
    const AttributeDescription& attribute = entity().attributes.at(size_t(attributeIndex));
    if (m_values.isAbsent(attributeIndex))
        return {};
    switch (attribute.type) {
    case AttributeType::Int32:
        return int32Value(attributeIndex);
    case AttributeType::Int64:
        return int64Value(attributeIndex);
    case AttributeType::Float:
        return floatValue(attributeIndex);
    case AttributeType::Bool:
        return boolValue(attributeIndex);
    case AttributeType::String:
        break;
    }
    return stringValue(attributeIndex);
}

void ManagedObject::setValue(int attributeIndex, const QVariant& value)
{
    const AttributeDescription& attribute = entity().attributes.at(size_t(attributeIndex));
    const QVariant stored = normalized(value, attribute);
    // An absent text goes through setText, which compares and marks. An absent number only flips
    // its flag, and only if it was present, so repeating the call records no second change.
    if (stored.isNull()) {
        if (attribute.type == AttributeType::String) {
            setText(attributeIndex, {}, true);
        } else if (!m_values.isAbsent(attributeIndex)) {
            m_values.setAbsent(attributeIndex, true);
            if (!attribute.transient)
                markChanged(attributeIndex);
        }
        return;
    }
    switch (attribute.type) {
    case AttributeType::Int32:
        setInt32Value(attributeIndex, stored.toInt());
        return;
    case AttributeType::Int64:
        setInt64Value(attributeIndex, stored.toLongLong());
        return;
    case AttributeType::Float:
        setFloatValue(attributeIndex, stored.toFloat());
        return;
    case AttributeType::Bool:
        setBoolValue(attributeIndex, stored.toBool());
        return;
    case AttributeType::String:
        break;
    }
    // A QString that holds no text is still a text here: the empty one.
    const QByteArray utf8 = stored.toString().toUtf8();
    // toUtf8 of an empty QString gives zero bytes. Passing absent false keeps such a text an empty
    // string, not NULL.
    setText(attributeIndex, QByteArrayView(utf8.constData(), utf8.size()), false);
}

QVariant ManagedObject::value(const QString& attribute) const
{
    return value(attributeIndex(attribute));
}

void ManagedObject::setValue(const QString& attribute, const QVariant& value)
{
    setValue(attributeIndex(attribute), value);
}

bool ManagedObject::isAbsent(int attributeIndex) const
{
    if (attributeIndex < 0 || attributeIndex >= m_mapping->attributeCount())
        throw std::invalid_argument("attribute index out of range");
    return m_values.isAbsent(attributeIndex);
}

void ManagedObject::checkType(int attributeIndex, AttributeType type) const
{
    if (attributeIndex < 0 || attributeIndex >= m_mapping->attributeCount()
        || layout().attributes[size_t(attributeIndex)].type != type)
        throw std::invalid_argument("no attribute of that type at this index");
}

qint32 ManagedObject::int32Value(int attributeIndex) const
{
    checkType(attributeIndex, AttributeType::Int32);
    // An absent value reads as 0 without touching the stored bytes.
    return m_values.isAbsent(attributeIndex) ? 0 : m_values.fixed<qint32>(layout(), attributeIndex);
}

qint64 ManagedObject::int64Value(int attributeIndex) const
{
    checkType(attributeIndex, AttributeType::Int64);
    return m_values.isAbsent(attributeIndex) ? 0 : m_values.fixed<qint64>(layout(), attributeIndex);
}

float ManagedObject::floatValue(int attributeIndex) const
{
    checkType(attributeIndex, AttributeType::Float);
    return m_values.isAbsent(attributeIndex) ? 0.0f : m_values.fixed<float>(layout(), attributeIndex);
}

bool ManagedObject::boolValue(int attributeIndex) const
{
    checkType(attributeIndex, AttributeType::Bool);
    return !m_values.isAbsent(attributeIndex) && m_values.fixed<bool>(layout(), attributeIndex);
}

QString ManagedObject::stringValue(int attributeIndex) const
{
    checkType(attributeIndex, AttributeType::String);
    if (m_values.isAbsent(attributeIndex))
        return QString();
    const QByteArrayView utf8 = m_values.text(layout(), attributeIndex);
    // An empty text returns a non-null empty QString, so callers can tell it from the null QString
    // of an absent one.
    return utf8.isEmpty() ? QStringLiteral("") : QString::fromUtf8(utf8);
}

QByteArrayView ManagedObject::utf8Value(int attributeIndex) const
{
    checkType(attributeIndex, AttributeType::String);
    // There is no absent check here; the view points into the record and follows the record's text
    // for this slot.
    return m_values.text(layout(), attributeIndex);
}

// This is shared by all four fixed-size setters. Writing a value equal to the present one returns
// early, so it neither marks a change nor queues the object. Setting a value always clears the
// absent flag first.
template <typename T> void ManagedObject::setFixedValue(int attributeIndex, AttributeType type, T value)
{
    checkType(attributeIndex, type);
    if (!m_values.isAbsent(attributeIndex) && m_values.fixed<T>(layout(), attributeIndex) == value)
        return;
    m_values.setAbsent(attributeIndex, false);
    m_values.setFixed(layout(), attributeIndex, value);
    if (!entity().attributes[size_t(attributeIndex)].transient)
        markChanged(attributeIndex);
}

void ManagedObject::setInt32Value(int attributeIndex, qint32 value)
{
    setFixedValue(attributeIndex, AttributeType::Int32, value);
}

void ManagedObject::setInt64Value(int attributeIndex, qint64 value)
{
    setFixedValue(attributeIndex, AttributeType::Int64, value);
}

void ManagedObject::setFloatValue(int attributeIndex, float value)
{
    setFixedValue(attributeIndex, AttributeType::Float, value);
}

void ManagedObject::setBoolValue(int attributeIndex, bool value)
{
    setFixedValue(attributeIndex, AttributeType::Bool, value);
}

void ManagedObject::setStringValue(int attributeIndex, const QString& value)
{
    if (value.isNull()) {
        setUtf8Value(attributeIndex, {});
        return;
    }
    const QByteArray utf8 = value.toUtf8();
    setUtf8Value(attributeIndex, QByteArrayView(utf8.constData(), utf8.size()));
}

void ManagedObject::setUtf8Value(int attributeIndex, QByteArrayView utf8)
{
    checkType(attributeIndex, AttributeType::String);
    // A null view maps to absent; an empty non-null view stays present with zero bytes.
    setText(attributeIndex, utf8, utf8.isNull());
}

void ManagedObject::setText(int attributeIndex, QByteArrayView utf8, bool absent)
{
    // No change is recorded unless the absent flag or the bytes differ. For example, setting "abc"
    // over "abc" returns here.
    if (m_values.isAbsent(attributeIndex) == absent && m_values.text(layout(), attributeIndex) == utf8)
        return;
    m_values.setAbsent(attributeIndex, absent);
    m_values.setText(layout(), attributeIndex, absent ? QByteArrayView() : utf8);
    if (!entity().attributes[size_t(attributeIndex)].transient)
        markChanged(attributeIndex);
}

ManagedObject* ManagedObject::toOne(int relationshipIndex) const
{
    checkRelationship(relationshipIndex, false);
    return m_values.target(relationshipIndex);
}

void ManagedObject::setToOne(int relationshipIndex, ManagedObject* target)
{
    checkRelationship(relationshipIndex, false);
    // This early return comes before the member and deleted checks, so reassigning the current
    // target, even on a deleted object, neither throws nor records a change.
    if (m_values.target(relationshipIndex) == target)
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
    // Adding works from the member's side: its to-one is pointed at this object, and relink()
    // inserts it into this set. Adding a member already in the set returns early in setToOne.
    member->setToOne(m_mapping->inverse(relationshipIndex), this);
}

void ManagedObject::removeFromMany(int relationshipIndex, ManagedObject* member)
{
    checkRelationship(relationshipIndex, true);
    // Removal only happens for an actual member, whose inverse to-one points here. It calls
    // changeToOne directly, so it skips setToOne's deleted check and also works on deleted
    // objects.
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
    // Rejects a name of the wrong kind, for example a to-many name passed to toOne().
    checkRelationship(index, toMany);
    return index;
}

void ManagedObject::checkRelationship(int relationshipIndex, bool toMany) const
{
    if (relationshipIndex < 0 || relationshipIndex >= m_mapping->relationshipCount()
        || m_mapping->isToMany(relationshipIndex) != toMany)
        throw std::invalid_argument(toMany ? "not a to-many relationship" : "not a to-one relationship");
}

void ManagedObject::checkMember(int relationshipIndex, const ManagedObject* member) const
{
    // The member must come from the same context and be an instance of this relationship's
    // destination entity, compared by entity index.
    if (!member || member->m_context != m_context
        || member->m_mapping->index() != m_mapping->destination(relationshipIndex))
        throw std::invalid_argument("object does not belong to relationship "
            + entity().relationships[size_t(relationshipIndex)].name.toStdString());
    if (member->m_deleted)
        throw std::logic_error("a deleted object cannot be linked");
}

ManagedObject* ManagedObject::relink(int relationshipIndex, ManagedObject* target)
{
    ManagedObject* old = m_values.target(relationshipIndex);
    const size_t inverse = size_t(m_mapping->inverse(relationshipIndex));
    // The inverse is the destination's to-many, which resolve() guarantees exists, so old and
    // target both have their set array.
    if (old)
        old->m_toMany[inverse].remove(this);
    m_values.setTarget(relationshipIndex, target);
    if (target)
        target->m_toMany[inverse].insert(this);
    return old;
}

void ManagedObject::changeToOne(int relationshipIndex, ManagedObject* target)
{
    ManagedObject* old = relink(relationshipIndex, target);
    // Only this object, the to-one side, gets a changed slot. The targets' sets are not columns,
    // so they only receive the signal.
    markChanged(m_mapping->relationshipSlot(relationshipIndex));
    // Announced only once both sides agree, so an observer reads a consistent graph.
    const ManagedObject* owner = old ? old : target;
    const QString& inverseName = owner->entity().relationships[size_t(m_mapping->inverse(relationshipIndex))].name;
    if (old)
        Q_EMIT m_context->relationshipChanged(old, inverseName);
    if (target)
        Q_EMIT m_context->relationshipChanged(target, inverseName);
}

void ManagedObject::markChanged(int slot)
{
    // Slots are below 64, because resolve() refuses larger entities, so the shift stays inside the
    // 64-bit mask. For example, slot 5 sets bit value 32.
    m_changedSlots |= quint64(1) << slot;
    markPending();
}

void ManagedObject::markPending()
{
    // The flag keeps the object from being pushed onto the context's list twice.
    if (m_pending)
        return;
    m_pending = true;
    m_context->m_pending.push_back(this);
}

// Resets only the save-tracking state; m_deleted is kept.
void ManagedObject::clearChanges()
{
    m_changedSlots = 0;
    m_inserted = false;
    m_pending = false;
}

} // namespace platform
