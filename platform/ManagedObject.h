#pragma once

#include "platform/ObjectSet.h"

#include <QString>
#include <QVariant>

#include <vector>

namespace platform
{

class EntityMapping;
class ObjectContext;
struct EntityDescription;

// One row of an object store, owned by its ObjectContext, which keeps it alive until the context goes
// (also after it was deleted), so raw pointers held elsewhere never dangle. The model's classes derive
// from it and add typed accessors over the index-based calls; entity() and the accessors are usable
// once the context has made the object, not in a subclass's constructor.
//
// Values: a null QVariant is an absent value (NULL in the file), distinct from an empty string. Values
// are held in the attribute's type (int, qint64, float, bool, QString); other QVariants are converted,
// and one that does not convert throws std::invalid_argument, as does an unknown name or index.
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

    void attach(ObjectContext* context, const EntityMapping* mapping, qint64 objectID);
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
    std::vector<QVariant> m_values;
    std::vector<ManagedObject*> m_toOne;
    std::vector<ObjectSet> m_toMany;
    std::vector<bool> m_changedSlots;
    bool m_inserted = false;
    bool m_deleted = false;
    bool m_pending = false;
};

} // namespace platform
