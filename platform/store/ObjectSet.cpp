/*
 * Keeps a to-many set's members in a vector, found by linear search while small and through a hash
 * of member positions once it passes searchedSize. Removal swaps the last member into the gap, so
 * the vector and the hash must change together.
 */
#include "platform/store/ObjectSet.h"

#include <algorithm>

namespace platform
{

size_t ObjectSet::position(const ManagedObject* object) const
{
    if (!m_positions.isEmpty())
        return m_positions.value(object, notFound);
    const auto found = std::find(m_members.begin(), m_members.end(), object);
    return found == m_members.end() ? notFound : size_t(found - m_members.begin());
}

void ObjectSet::insert(ManagedObject* object)
{
    if (contains(object))
        return;
    m_members.push_back(object);
    if (!m_positions.isEmpty()) {
        m_positions.insert(object, m_members.size() - 1);
    } else if (m_members.size() > searchedSize) {
        m_positions.reserve(qsizetype(m_members.size()) * 2);
        for (size_t i = 0; i < m_members.size(); ++i)
            m_positions.insert(m_members[i], i);
    }
}

void ObjectSet::remove(ManagedObject* object)
{
    const size_t found = position(object);
    if (found == notFound)
        return;
    // Removing b from [a, b, c] moves c into position 1, giving [a, c], and records c at 1 in the
    // index.
    ManagedObject* last = m_members.back();
    m_members.pop_back();
    if (!m_positions.isEmpty()) {
        m_positions.remove(object);
        if (last != object)
            m_positions[last] = found;
    }
    if (last != object)
        m_members[found] = last;
    // Only an empty set drops its index and returns to searching.
    if (m_members.empty())
        m_positions.clear();
}

} // namespace platform
