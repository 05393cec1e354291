#pragma once

#include <QHash>

#include <vector>

namespace platform
{

class ManagedObject;

// The members of a to-many relationship: O(1) insert, remove and lookup, and an iteration order that
// depends only on the sequence of changes (removal moves the last member into the gap). Readers that
// need a particular order sort. Small sets, such as a product's few editions, are searched and cost no
// index; a set indexes its members once it grows past a handful.
class ObjectSet
{
public:
    using const_iterator = std::vector<ManagedObject*>::const_iterator;

    qsizetype size() const { return qsizetype(m_members.size()); }
    bool isEmpty() const { return m_members.empty(); }
    bool contains(const ManagedObject* object) const { return position(object) != notFound; }
    ManagedObject* at(qsizetype i) const { return m_members.at(size_t(i)); }
    const std::vector<ManagedObject*>& values() const { return m_members; }
    const_iterator begin() const { return m_members.begin(); }
    const_iterator end() const { return m_members.end(); }

private:
    // Only relationship changes made through ManagedObject keep both sides in step.
    friend class ManagedObject;
    void insert(ManagedObject* object);
    void remove(ManagedObject* object);

    static constexpr size_t notFound = size_t(-1);
    static constexpr size_t searchedSize = 16;
    size_t position(const ManagedObject* object) const;

    std::vector<ManagedObject*> m_members;
    // Empty while the set is small enough to be searched.
    QHash<const ManagedObject*, size_t> m_positions;
};

} // namespace platform
