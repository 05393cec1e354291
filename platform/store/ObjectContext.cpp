/*
 * Opens a SQLite file as an object store, loads every row into memory as ManagedObject instances,
 * and tracks inserts and deletions. open() resolves the model, openFile() secures the file,
 * prepareFile() creates, migrates or checks the schema, and load() fills one Table per entity with
 * objects in ascending object ID order. Each Table owns its objects through unique_ptr. Deleting
 * only flags and unlinks an object, and dropDeleted() later frees flagged ones, while
 * discardInsertedObjects() frees unsaved ones at once. Inserted, changed and deleted objects
 * gather in m_pending through ManagedObject::markPending.
 */
#include "platform/store/ObjectContext.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace platform
{

ObjectContext::ObjectContext(const ObjectModel& model)
    : m_model(model)
{
}

ObjectContext::~ObjectContext() = default;

std::unique_ptr<ObjectContext> ObjectContext::open(const QString& path, const ObjectModel& model, Error* error)
{
    std::unique_ptr<ObjectContext> context(new ObjectContext(model));
    // The code starts as InvalidModel for a failed resolve. openFile then sets its own code, and a
    // failed load reports CannotOpen.
    ErrorCode code = InvalidModel;
    QString reason;
    if (EntityMapping::resolve(context->m_model, &context->m_mappings, &reason)) {
        for (const EntityMapping& mapping : context->m_mappings)
            context->m_entityIndexes.insert(mapping.tableName(), mapping.index());
        context->m_tables.resize(context->m_mappings.size());
        if (context->openFile(path, &code, &reason)) {
            code = CannotOpen;
            if (context->load(&reason))
                return context;
        }
    }
    if (error) {
        *error = Error { errorDomain(), code,
            QStringLiteral("The object store %1 cannot be opened: %2").arg(QDir::toNativeSeparators(path), reason) };
    }
    return nullptr;
}

bool ObjectContext::openFile(const QString& path, ErrorCode* code, QString* reason)
{
    *code = CannotOpen;
    const QFileInfo info(path);
    const bool exists = info.exists();
    // A directory or other non-file at the path is refused before anything is created.
    if (exists && !info.isFile()) {
        *reason = QStringLiteral("it is not a file");
        return false;
    }
    if (!exists && !QDir().mkpath(info.absolutePath())) {
        *reason = QStringLiteral("its folder cannot be created");
        return false;
    }
    // The store is its user's alone: a new file is made private before SQLite writes to it (its journal
    // takes the file's permissions), and one that an earlier version left readable by others is tightened.
    if (exists) {
        const QFile::Permissions owners = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
            | QFile::WriteUser | QFile::ExeUser;
        // The mask keeps only owner bits, so for example mode 0644 becomes 0600.
        QFile::setPermissions(path, QFile::permissions(path) & owners);
    } else {
        QFile file(path);
        // NewOnly fails if another process created the file in the meantime, and the owner-only
        // mode is set at creation.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner)) {
            *reason = file.errorString();
            return false;
        }
    }
    // synchronous=FULL with the rollback journal: a process killed mid-save leaves the previous contents.
    // secure_delete (Debian's default, not every build's): a value that is overwritten or deleted, such as a
    // credential moved out of the file, does not linger in free space.
    if (m_connection.open(path, !exists, reason)
        && m_connection.execute(QStringLiteral("PRAGMA synchronous = FULL; PRAGMA secure_delete = ON"), reason)
        && prepareFile(code, reason))
        return true;
    m_connection.close();
    // Only a file this call created is removed, so a failed open never deletes an existing store.
    if (!exists)
        QFile::remove(path);
    return false;
}

// Whatever can be checked is checked before the first write, and every write (creation, migration) is one
// transaction that is rolled back when it fails, so a file that is refused keeps its bytes.
bool ObjectContext::prepareFile(ErrorCode* code, QString* reason)
{
    qint64 version = 0;
    qint64 tableCount = 0;
    if (!readInteger(QStringLiteral("PRAGMA user_version"), &version, reason)
        || !readInteger(QStringLiteral("SELECT count(*) FROM sqlite_master"), &tableCount, reason))
        return false;
    // For example, a file at version 5 with a model at version 4 is refused with NewerVersion, and
    // nothing is written.
    if (version > m_model.version) {
        *code = NewerVersion;
        *reason = QStringLiteral("it was written by version %1 of its model, this program knows up to version %2")
                      .arg(version)
                      .arg(m_model.version);
        return false;
    }
    // Only a file with no version and no tables counts as new. A version-0 file that has tables
    // takes the migration path when the model is past version 0, otherwise the schema check.
    if (version == 0 && tableCount == 0)
        return createSchema(reason);
    if (version < m_model.version)
        return migrate(int(version), code, reason);
    *code = SchemaMismatch;
    return checkSchema(reason);
}

bool ObjectContext::createSchema(QString* reason)
{
    // Tables, indexes and the version stamp are committed together, or none of them is.
    return inTransaction(
        [this](QString* failure) {
            for (const EntityMapping& mapping : m_mappings) {
                for (const QString& statement : mapping.createStatements()) {
                    if (!m_connection.execute(statement, failure))
                        return false;
                }
            }
            return m_connection.execute(QStringLiteral("PRAGMA user_version = %1").arg(m_model.version), failure);
        },
        reason);
}

bool ObjectContext::migrate(int fromVersion, ErrorCode* code, QString* reason)
{
    *code = MigrationFailed;
    std::vector<const Migration*> steps;
    // Every step is found before any write, so a gap fails with the file untouched. For example,
    // going from 2 to 4 needs migrations whose toVersion is 3 and 4. If several match, the first
    // in the list is used.
    for (int version = fromVersion + 1; version <= m_model.version; ++version) {
        const auto step = std::find_if(m_model.migrations.begin(), m_model.migrations.end(),
            [version](const Migration& migration) { return migration.toVersion == version; });
        if (step == m_model.migrations.end()) {
            *reason
                = QStringLiteral("there is no migration from version %1 to version %2").arg(version - 1).arg(version);
            return false;
        }
        steps.push_back(&*step);
    }
    return inTransaction(
        [&](QString* failure) {
            for (const Migration* step : steps) {
                for (const QString& statement : step->statements) {
                    if (!m_connection.execute(statement, failure)) {
                        *failure
                            = QStringLiteral("migration to version %1 failed: %2").arg(step->toVersion).arg(*failure);
                        return false;
                    }
                }
            }
            // The schema check runs inside the transaction, so a migration that leaves a table or
            // column missing is rolled back.
            return m_connection.execute(QStringLiteral("PRAGMA user_version = %1").arg(m_model.version), failure)
                && checkSchema(failure);
        },
        reason);
}

bool ObjectContext::checkSchema(QString* reason)
{
    SqliteStatement columns;
    if (!m_connection.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"), &columns, reason))
        return false;
    for (const EntityMapping& mapping : m_mappings) {
        columns.bind(1, mapping.tableName());
        QSet<QString> present;
        int result;
        while ((result = columns.step()) == SQLITE_ROW)
            present.insert(columns.text(0));
        columns.reset();
        if (result != SQLITE_DONE) {
            *reason = m_connection.lastError();
            return false;
        }
        if (present.isEmpty()) {
            *reason = QStringLiteral("table %1 is missing").arg(mapping.tableName());
            return false;
        }
        for (const QString& column : mapping.requiredColumns()) {
            if (!present.contains(column)) {
                *reason = QStringLiteral("table %1 lacks column %2").arg(mapping.tableName(), column);
                return false;
            }
        }
    }
    return true;
}

bool ObjectContext::readInteger(const QString& sql, qint64* result, QString* reason)
{
    SqliteStatement statement;
    if (!m_connection.prepare(sql, &statement, reason))
        return false;
    if (statement.step() != SQLITE_ROW) {
        *reason = m_connection.lastError();
        return false;
    }
    *result = statement.integer(0);
    return true;
}

bool ObjectContext::inTransaction(const std::function<bool(QString*)>& work, QString* reason)
{
    // IMMEDIATE takes the write lock at the start, so no other connection can write between the
    // checks and this work.
    if (!m_connection.execute(QStringLiteral("BEGIN IMMEDIATE"), reason))
        return false;
    if (work(reason) && m_connection.execute(QStringLiteral("COMMIT"), reason))
        return true;
    QString ignored;
    // The rollback's own error is dropped, so reason keeps the failure that caused it.
    m_connection.execute(QStringLiteral("ROLLBACK"), &ignored);
    return false;
}

bool ObjectContext::load(QString* reason)
{
    struct Link {
        ManagedObject* object;
        int relationship;
        qint64 target;
    };
    // Links are resolved after all tables load, because a target may sit in an entity loaded
    // later.
    std::vector<Link> links;
    for (const EntityMapping& mapping : m_mappings) {
        SqliteStatement select;
        if (!m_connection.prepare(mapping.selectStatement(), &select, reason))
            return false;
        const std::vector<int>& columnSlots = mapping.columnSlots();
        const ValueLayout& layout = mapping.layout();
        std::vector<QByteArrayView> texts(columnSlots.size());
        Table& table = m_tables[size_t(mapping.index())];
        int result;
        while ((result = select.step()) == SQLITE_ROW) {
            // The texts first: together with the fixed part they make the object's record in one allocation.
            size_t textBytes = 0;
            for (size_t c = 0; c < columnSlots.size(); ++c) {
                const int slot = columnSlots[c];
                if (slot < mapping.attributeCount() && layout.attributes[size_t(slot)].type == AttributeType::String) {
                    // The view comes from SQLite's column text and stays valid only until the next
                    // step, so it is copied into the record before the loop advances.
                    texts[c] = select.utf8(int(c) + 1);
                    textBytes += size_t(texts[c].size());
                }
            }
            std::unique_ptr<ManagedObject> made = newObject(mapping.index());
            // The record is sized for this row's texts, so appendText below fills it without
            // growing.
            made->attachForLoading(this, &mapping, select.integer(0), textBytes);
            ManagedObject* object = made.get();
            table.objects.push_back(std::move(made));
            ValueRecord& values = object->m_values;
            for (size_t c = 0; c < columnSlots.size(); ++c) {
                const int slot = columnSlots[c];
                const int column = int(c) + 1;
                if (slot >= mapping.attributeCount()) {
                    qint64 target;
                    // A NULL column leaves the link unset, so the to-one reads as none.
                    if (select.integer(column, &target))
                        links.push_back({ object, slot - mapping.attributeCount(), target });
                    continue;
                }
                qint64 integer;
                double real;
                switch (layout.attributes[size_t(slot)].type) {
                case AttributeType::String:
                    if (!texts[c].isNull()) {
                        values.setAbsent(slot, false);
                        values.appendText(layout, slot, texts[c]);
                    }
                    break;
                case AttributeType::Int32:
                    if (select.integer(column, &integer)) {
                        values.setAbsent(slot, false);
                        values.setFixed(layout, slot, qint32(integer));
                    }
                    break;
                case AttributeType::Int64:
                    if (select.integer(column, &integer)) {
                        values.setAbsent(slot, false);
                        values.setFixed(layout, slot, integer);
                    }
                    break;
                case AttributeType::Bool:
                    if (select.integer(column, &integer)) {
                        values.setAbsent(slot, false);
                        values.setFixed(layout, slot, integer != 0);
                    }
                    break;
                case AttributeType::Float:
                    if (select.real(column, &real)) {
                        values.setAbsent(slot, false);
                        values.setFixed(layout, slot, float(real));
                    }
                    break;
                }
            }
        }
        if (result != SQLITE_DONE) {
            *reason = m_connection.lastError();
            return false;
        }
        // ORDER BY key means the last object has the highest ID. For example, if the last ID is 7
        // the next new ID is 8, and max keeps it at least 1.
        if (!table.objects.empty())
            table.nextObjectID = std::max<qint64>(1, table.objects.back()->objectID() + 1);
    }
    for (const Link& link : links) {
        const int destination = link.object->m_mapping->destination(link.relationship);
        if (ManagedObject* target = findObject(destination, link.target)) {
            // relink, not changeToOne, so loading records no changes and emits no signals.
            link.object->relink(link.relationship, target);
            continue;
        }
        // A reference to a row that is gone reads as none; keys of new rows stay above it so that it
        // never comes to point at one of them.
        qint64& next = m_tables[size_t(destination)].nextObjectID;
        // For example, a dangling link to row 12 with next at 8 moves next to 13. The upper bound
        // keeps the + 1 from overflowing.
        if (link.target >= next && link.target < std::numeric_limits<qint64>::max())
            next = link.target + 1;
    }
    return true;
}

int ObjectContext::entityIndex(const QString& name) const
{
    const auto found = m_entityIndexes.constFind(name);
    if (found == m_entityIndexes.cend())
        throw std::invalid_argument("unknown entity " + name.toStdString());
    return *found;
}

std::unique_ptr<ManagedObject> ObjectContext::newObject(int entity) const
{
    const EntityMapping& mapping = m_mappings[size_t(entity)];
    const auto& factory = mapping.description().factory;
    // The plain ManagedObject fallback is possible because the context is a friend of its
    // protected constructor.
    std::unique_ptr<ManagedObject> object = factory ? factory() : std::unique_ptr<ManagedObject>(new ManagedObject);
    if (!object)
        throw std::logic_error("the factory of entity " + mapping.tableName().toStdString() + " made no object");
    return object;
}

ManagedObject* ObjectContext::findObject(int entity, qint64 objectID) const
{
    const auto& objects = m_tables[size_t(entity)].objects;
    // The binary search relies on each table staying in ascending ID order, which load, appended
    // inserts and order-preserving erases all keep.
    const auto found = std::lower_bound(objects.begin(), objects.end(), objectID,
        [](const std::unique_ptr<ManagedObject>& object, qint64 id) { return object->objectID() < id; });
    return found != objects.end() && (*found)->objectID() == objectID ? found->get() : nullptr;
}

ManagedObject* ObjectContext::insertNewObject(const QString& entityName)
{
    const int entity = entityIndex(entityName);
    Table& table = m_tables[size_t(entity)];
    std::unique_ptr<ManagedObject> made = newObject(entity);
    // IDs are taken from nextObjectID and appended, so the new object sorts after every existing
    // one.
    made->attach(this, &m_mappings[size_t(entity)], table.nextObjectID++);
    ManagedObject* object = made.get();
    table.objects.push_back(std::move(made));
    object->m_inserted = true;
    object->markPending();
    return object;
}

void ObjectContext::deleteObject(ManagedObject* object)
{
    if (!object || object->m_context != this)
        throw std::invalid_argument("the object does not belong to this context");
    if (object->m_deleted)
        return;
    // The flag is set before recursing, so a cascade that loops back to this object stops at the
    // early return above.
    object->m_deleted = true;
    object->markPending();
    const EntityMapping& mapping = *object->m_mapping;
    for (int r = 0; r < mapping.relationshipCount(); ++r) {
        const bool cascade = mapping.description().relationships[size_t(r)].deleteRule == DeleteRule::Cascade;
        if (!mapping.isToMany(r)) {
            ManagedObject* target = object->m_values.target(r);
            if (!target)
                continue;
            // The link is cleared first and the target deleted afterwards, so the cascade sees
            // this object already detached.
            object->changeToOne(r, nullptr);
            if (cascade)
                deleteObject(target);
            continue;
        }
        // A copy: every member leaves the set as it goes.
        const std::vector<ManagedObject*> members = object->m_toMany[size_t(r)].values();
        for (ManagedObject* member : members) {
            if (cascade)
                deleteObject(member);
            else
                member->changeToOne(mapping.inverse(r), nullptr);
        }
    }
}

void ObjectContext::discardInsertedObjects(const std::vector<ManagedObject*>& objects)
{
    QSet<const ManagedObject*> discarded;
    discarded.reserve(qsizetype(objects.size()));
    std::vector<bool> entities(m_mappings.size(), false);
    // Every entry is checked before anything changes, so a bad entry throws and leaves the graph
    // as it was.
    for (const ManagedObject* object : objects) {
        if (!object || object->m_context != this)
            throw std::invalid_argument("the object does not belong to this context");
        if (!object->m_inserted)
            throw std::logic_error("only objects that no save has written can be discarded");
        discarded.insert(object);
        entities[size_t(object->m_mapping->index())] = true;
    }
    for (ManagedObject* object : objects) {
        const EntityMapping& mapping = *object->m_mapping;
        for (int r = 0; r < mapping.relationshipCount(); ++r) {
            if (!mapping.isToMany(r)) {
                ManagedObject* target = object->m_values.target(r);
                if (!target)
                    continue;
                // The discarded side is unlinked silently. A surviving target only loses a set
                // member, which is not a column, so it just gets the signal.
                object->relink(r, nullptr);
                if (!discarded.contains(target))
                    Q_EMIT relationshipChanged(target, target->entity().relationships[size_t(mapping.inverse(r))].name);
                continue;
            }
            // A copy: every member leaves the set as it goes.
            const std::vector<ManagedObject*> members = object->m_toMany[size_t(r)].values();
            for (ManagedObject* member : members) {
                if (discarded.contains(member))
                    member->relink(mapping.inverse(r), nullptr);
                else
                    member->changeToOne(mapping.inverse(r), nullptr);
            }
        }
    }
    // Objects are dropped from the pending list before the tables free them, so no dangling
    // pointer stays queued. Only tables of the touched entities are scanned.
    std::erase_if(m_pending, [&discarded](const ManagedObject* object) { return discarded.contains(object); });
    for (size_t entity = 0; entity < entities.size(); ++entity) {
        if (entities[entity])
            std::erase_if(m_tables[entity].objects, [&discarded](const std::unique_ptr<ManagedObject>& object) {
                return discarded.contains(object.get());
            });
    }
}

void ObjectContext::dropDeleted(const std::vector<bool>& entities)
{
    for (size_t entity = 0; entity < entities.size(); ++entity) {
        if (entities[entity])
            std::erase_if(m_tables[entity].objects,
                [](const std::unique_ptr<ManagedObject>& object) { return object->m_deleted; });
    }
}

std::vector<ManagedObject*> ObjectContext::fetch(
    const QString& entityName, const std::function<bool(const ManagedObject*)>& predicate) const
{
    std::vector<ManagedObject*> result;
    for (const auto& object : m_tables[size_t(entityIndex(entityName))].objects) {
        // Deleted objects are skipped even before a save frees them. A null predicate matches
        // every object, and results come in ascending ID order.
        if (!object->m_deleted && (!predicate || predicate(object.get())))
            result.push_back(object.get());
    }
    return result;
}

} // namespace platform
