#pragma once

#include "platform/store/ObjectSet.h"
#include "platform/store/ValueRecord.h"

#include <QString>
#include <QVariant>

#include <memory>

namespace platform
{

class EntityMapping;
class ObjectContext;
struct EntityDescription;

// One row of an object store, owned by its ObjectContext. A deleted object stays alive until a save
// has written its deletion; then the context frees it, so nothing may keep a pointer to an object past
// the save that removes it. The model's classes derive from it and add typed accessors over the
// index-based calls; entity() and the accessors are usable once the context has made the object, not in
// a subclass's constructor.
//
// Values: a null QVariant is an absent value (NULL in the file), distinct from an empty string. Values
// are held in the attribute's type (int, qint64, float, bool, text); other QVariants are converted,
// and one that does not convert throws std::invalid_argument, as does an unknown name or index. The
// typed calls skip the QVariant and throw std::invalid_argument for an attribute of another type; an
// absent number reads as 0 and an absent text as a null QString.
//
// Relationships: every change keeps the inverse in step and makes the context emit relationshipChanged
// for each to-many set that gained or lost a member. Linking a deleted object throws std::logic_error.
class ManagedObject
{
public:
    virtual ~ManagedObject();
    ManagedObject(const ManagedObject&) = delete;
    ManagedObject& operator=(const ManagedObject&) = delete;

    const EntityDescription& entity() const;
    ObjectContext* context() const { return m_context; }
    // The row's key, assigned when the object is inserted into the context.
    qint64 objectID() const { return m_objectID; }
    // Inserted into the context and not saved yet.
    bool isInserted() const { return m_inserted; }
    bool isDeleted() const { return m_deleted; }
    // Inserted, deleted or changed since the last successful save.
    bool hasChanges() const { return m_pending; }

    QVariant value(int attributeIndex) const;
    void setValue(int attributeIndex, const QVariant& value);
    QVariant value(const QString& attribute) const;
    void setValue(const QString& attribute, const QVariant& value);

    bool isAbsent(int attributeIndex) const;
    qint32 int32Value(int attributeIndex) const;
    qint64 int64Value(int attributeIndex) const;
    float floatValue(int attributeIndex) const;
    bool boolValue(int attributeIndex) const;
    QString stringValue(int attributeIndex) const;
    // The text's UTF-8 bytes, valid until the object's next change; empty for an absent text.
    QByteArrayView utf8Value(int attributeIndex) const;
    void setInt32Value(int attributeIndex, qint32 value);
    void setInt64Value(int attributeIndex, qint64 value);
    void setFloatValue(int attributeIndex, float value);
    void setBoolValue(int attributeIndex, bool value);
    // A null QString makes the text absent.
    void setStringValue(int attributeIndex, const QString& value);
    // A null view makes the text absent; any other, even an empty one, is a text.
    void setUtf8Value(int attributeIndex, QByteArrayView utf8);

    ManagedObject* toOne(int relationshipIndex) const;
    void setToOne(int relationshipIndex, ManagedObject* target);
    ManagedObject* toOne(const QString& relationship) const;
    void setToOne(const QString& relationship, ManagedObject* target);

    const ObjectSet& toMany(int relationshipIndex) const;
    void addToMany(int relationshipIndex, ManagedObject* member);
    void removeFromMany(int relationshipIndex, ManagedObject* member);
    const ObjectSet& toMany(const QString& relationship) const;
    void addToMany(const QString& relationship, ManagedObject* member);
    void removeFromMany(const QString& relationship, ManagedObject* member);

protected:
    ManagedObject() = default;

private:
    friend class ObjectContext;

    // A new object starts with 0, false and absent texts; a loaded one with room for its texts and
    // everything absent until the loader fills it.
    void attach(ObjectContext* context, const EntityMapping* mapping, qint64 objectID);
    void attachForLoading(ObjectContext* context, const EntityMapping* mapping, qint64 objectID, size_t textBytes);
    const ValueLayout& layout() const;
    void checkType(int attributeIndex, AttributeType type) const;
    template <typename T> void setFixedValue(int attributeIndex, AttributeType type, T value);
    void setText(int attributeIndex, QByteArrayView utf8, bool absent);
    int attributeIndex(const QString& name) const;
    int relationshipIndex(const QString& name, bool toMany) const;
    void checkRelationship(int relationshipIndex, bool toMany) const;
    void checkMember(int relationshipIndex, const ManagedObject* member) const;
    // Points a to-one at target and moves this object between the inverse sets; returns the old target.
    ManagedObject* relink(int relationshipIndex, ManagedObject* target);
    // relink(), recorded as a change and announced.
    void changeToOne(int relationshipIndex, ManagedObject* target);
    void markChanged(int slot);
    void markPending();
    void clearChanges();

    ObjectContext* m_context = nullptr;
    const EntityMapping* m_mapping = nullptr;
    qint64 m_objectID = 0;
    // The attribute values and the to-one targets.
    ValueRecord m_values;
    // One set per relationship, for entities with a to-many relationship.
    std::unique_ptr<ObjectSet[]> m_toMany;
    // One bit per change slot (EntityMapping).
    quint64 m_changedSlots = 0;
    bool m_inserted = false;
    bool m_deleted = false;
    bool m_pending = false;
};

} // namespace platform
