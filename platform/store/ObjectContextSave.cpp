#include "platform/store/ObjectContext.h"

#include <malloc.h>

#include <map>

namespace platform
{

namespace
{

    // Deleting this many objects in one save frees enough memory to hand back to the system.
    constexpr size_t trimmedAfterDeleting = 1000;

    // Each statement is prepared once per save, on first use; updates once per distinct set of changed columns.
    struct EntityStatements {
        SqliteStatement insert;
        SqliteStatement remove;
        std::map<std::vector<int>, SqliteStatement> updates;
    };

} // namespace

bool ObjectContext::save(Error* error)
{
    if (m_pending.empty())
        return true;
    QString reason;
    if (!inTransaction([this](QString* failure) { return writePending(failure); }, &reason)) {
        // Rolled back: every object keeps its pending flags, so the next save writes it all again.
        if (error)
            *error
                = Error { errorDomain(), SaveFailed, QStringLiteral("The changes could not be saved: %1").arg(reason) };
        return false;
    }
    // The deletions are written: the deleted objects go, so that memory and fetches do not grow with
    // every synchronisation that replaces the library.
    std::vector<bool> deletedIn(m_mappings.size(), false);
    size_t deleted = 0;
    for (ManagedObject* object : m_pending) {
        object->clearChanges();
        if (object->m_deleted) {
            deletedIn[size_t(object->m_mapping->index())] = true;
            ++deleted;
        }
    }
    m_pending.clear();
    if (deleted > 0)
        dropDeleted(deletedIn);
    // A save that replaced a library has freed about as much memory as the library takes; without this
    // the allocator keeps it, scattered, and every synchronisation would leave the program larger.
    if (deleted >= trimmedAfterDeleting)
        malloc_trim(0);
    return true;
}

bool ObjectContext::writePending(QString* reason)
{
    std::vector<EntityStatements> statements(m_mappings.size());
    // The SQL is built only when the statement is first needed, never per row.
    const auto prepared = [&](SqliteStatement& statement, const auto& sql) {
        return statement.isValid() || m_connection.prepare(sql(), &statement, reason);
    };
    const auto bindSlot = [](SqliteStatement& statement, int position, const ManagedObject* object, int slot) {
        const EntityMapping& mapping = *object->m_mapping;
        const ValueRecord& values = object->m_values;
        if (slot >= mapping.attributeCount()) {
            if (const ManagedObject* target = values.target(slot - mapping.attributeCount()))
                statement.bindInteger(position, target->m_objectID);
            else
                statement.bindNull(position);
            return;
        }
        if (values.isAbsent(slot)) {
            statement.bindNull(position);
            return;
        }
        const ValueLayout& layout = mapping.layout();
        switch (layout.attributes[size_t(slot)].type) {
        case AttributeType::Int32:
            statement.bindInteger(position, values.fixed<qint32>(layout, slot));
            return;
        case AttributeType::Int64:
            statement.bindInteger(position, values.fixed<qint64>(layout, slot));
            return;
        case AttributeType::Float:
            statement.bindDouble(position, double(values.fixed<float>(layout, slot)));
            return;
        case AttributeType::Bool:
            statement.bindInteger(position, values.fixed<bool>(layout, slot) ? 1 : 0);
            return;
        case AttributeType::String:
            // The record does not change while the statement runs.
            statement.bindUtf8(position, values.text(layout, slot));
            return;
        }
    };

    for (const ManagedObject* object : m_pending) {
        const EntityMapping& mapping = *object->m_mapping;
        EntityStatements& own = statements[size_t(mapping.index())];
        SqliteStatement* statement = nullptr;
        if (object->m_deleted) {
            if (object->m_inserted)
                continue;
            if (!prepared(own.remove, [&] { return mapping.deleteStatement(); }))
                return false;
            statement = &own.remove;
            statement->bindInteger(1, object->m_objectID);
        } else if (object->m_inserted) {
            if (!prepared(own.insert, [&] { return mapping.insertStatement(); }))
                return false;
            statement = &own.insert;
            statement->bindInteger(1, object->m_objectID);
            int position = 2;
            for (int slot : mapping.columnSlots())
                bindSlot(*statement, position++, object, slot);
        } else {
            std::vector<int> changed;
            for (int slot : mapping.columnSlots()) {
                if ((object->m_changedSlots >> slot) & 1)
                    changed.push_back(slot);
            }
            if (changed.empty())
                continue;
            SqliteStatement& update = own.updates[changed];
            if (!prepared(update, [&] { return mapping.updateStatement(changed); }))
                return false;
            statement = &update;
            int position = 1;
            for (int slot : changed)
                bindSlot(*statement, position++, object, slot);
            statement->bindInteger(position, object->m_objectID);
        }
        if (!statement->execute()) {
            *reason = m_connection.lastError();
            return false;
        }
    }
    return true;
}

} // namespace platform
