/*
 * Keeps the members in a vector alongside a hash from member to index. Removal moves the last
 * member into the freed slot, so insert and remove both stay O(1).
 */
#include "platform/ObjectSet.h"

namespace platform
{

void ObjectSet::insert(ManagedObject* object)
{
    if (m_positions.contains(object))
        return;
    m_positions.insert(object, m_members.size());
    m_members.push_back(object);
}

void ObjectSet::remove(ManagedObject* object)
{
    const auto found = m_positions.constFind(object);
    if (found == m_positions.cend())
        return;
    const size_t position = *found;
    m_positions.erase(found);
    ManagedObject* last = m_members.back();
    m_members.pop_back();
    // Example: removing A from [A,B,C] gives [C,B], and C's position is updated to 0.
    if (last != object) {
        m_members[position] = last;
        m_positions[last] = position;
    }
}

} // namespace platform
