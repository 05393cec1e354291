#pragma once

#include <QHash>

#include <vector>

namespace platform
{

class ManagedObject;

// The members of a to-many relationship: O(1) insert, remove and lookup, and an iteration order that
// depends only on the sequence of changes (removal moves the last member into the gap). Readers that
// need a particular order sort.
class ObjectSet
{
public:
    using const_iterator = std::vector<ManagedObject*>::const_iterator;

    qsizetype size() const { return qsizetype(m_members.size()); }
    bool isEmpty() const { return m_members.empty(); }
    bool contains(const ManagedObject* object) const { return m_positions.contains(object); }
    ManagedObject* at(qsizetype i) const { return m_members.at(size_t(i)); }
    const std::vector<ManagedObject*>& values() const { return m_members; }
    const_iterator begin() const { return m_members.begin(); }
    const_iterator end() const { return m_members.end(); }

private:
    // Only relationship changes made through ManagedObject keep both sides in step.
    friend class ManagedObject;
    void insert(ManagedObject* object);
    void remove(ManagedObject* object);

    std::vector<ManagedObject*> m_members;
    QHash<const ManagedObject*, size_t> m_positions;
};

} // namespace platform
