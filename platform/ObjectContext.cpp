/*
 * Opens an SQLite file as an object store for a model. open() turns the model into one mapping per
 * entity, then opens or creates the file and brings its schema to the model's version by creating,
 * migrating or checking it. It then loads every row into ManagedObjects, held per entity table and
 * found by key through binary search. Loading runs in two passes: first the rows, then the to-one
 * links, resolved by key once every object exists. New objects take their table's next key.
 * Deletion marks the object and then either unlinks or cascades through each relationship. fetch()
 * filters the live objects in memory.
 */
#include "platform/ObjectContext.h"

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
    // The code starts as InvalidModel for a failed resolve, and openFile replaces it with its own
    // code. After openFile succeeds it becomes CannotOpen, so a failed load is reported that way.
    ErrorCode code = InvalidModel;
    QString reason;
    if (EntityMapping::resolve(context->m_model, &context->m_mappings, &reason)) {
        for (const EntityMapping& mapping : context->m_mappings)
            context->m_entityIndexes.insert(mapping.tableName(), mapping.index());
        // There is one Table per mapping, indexed by the mapping's index. It is sized before
        // openFile and load, because makeObject and load index into it.
        context->m_tables.resize(context->m_mappings.size());
        if (context->openFile(path, &code, &reason)) {
            code = CannotOpen;
            if (context->load(&reason))
                return context;
        }
    }
    // error may be null. Either way the half-built context is destroyed on return.
    if (error) {
        *error = Error { errorDomain(), code,
            QStringLiteral("The object store %1 cannot be opened: %2").arg(QDir::toNativeSeparators(path), reason) };
    }
    return nullptr;
}

bool ObjectContext::openFile(const QString& path, ErrorCode* code, QString* reason)
{
    *code = CannotOpen;
    // Any file-level failure is CannotOpen. prepareFile may set a more specific code.
    const QFileInfo info(path);
    const bool exists = info.exists();
    if (exists && !info.isFile()) {
        *reason = QStringLiteral("it is not a file");
        return false;
    }
    // mkpath also succeeds when the folder already exists.
    if (!exists && !QDir().mkpath(info.absolutePath())) {
        *reason = QStringLiteral("its folder cannot be created");
        return false;
    }
    // synchronous=FULL with the rollback journal: a process killed mid-save leaves the previous contents.
    // secure_delete (Debian's default, not every build's): a value that is overwritten or deleted, such as a
    // credential moved out of the file, does not linger in free space.
    if (m_connection.open(path, !exists, reason)
        && m_connection.execute(QStringLiteral("PRAGMA synchronous = FULL; PRAGMA secure_delete = ON"), reason)
        && prepareFile(code, reason))
        return true;
    // On any failure after the checks above, the connection is closed and a file this call created
    // is removed, so a refused new path leaves nothing behind.
    m_connection.close();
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
    // Example: a file at version 5 opened with a model at version 4 is refused as NewerVersion
    // before anything is written.
    if (version > m_model.version) {
        *code = NewerVersion;
        *reason = QStringLiteral("it was written by version %1 of its model, this program knows up to version %2")
                      .arg(version)
                      .arg(m_model.version);
        return false;
    }
    // A file at version 0 with tables in it is not treated as new. It is migrated from 0 when the
    // model's version is higher, and otherwise only checked.
    if (version == 0 && tableCount == 0)
        return createSchema(reason);
    if (version < m_model.version)
        return migrate(int(version), code, reason);
    *code = SchemaMismatch;
    return checkSchema(reason);
}

bool ObjectContext::createSchema(QString* reason)
{
    // user_version is set last and inside the same transaction, so a file that carries the version
    // always has the whole schema.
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
    // Every step is found, and any gap reported, before the transaction begins. Example: from
    // version 2 to a model at 5 needs migrations with toVersion 3, 4 and 5, run in that order. For
    // each version, the first migration with a matching toVersion is taken.
    std::vector<const Migration*> steps;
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
            // checkSchema runs inside the transaction, so a migration that leaves a table or
            // column missing is rolled back as well.
            return m_connection.execute(QStringLiteral("PRAGMA user_version = %1").arg(m_model.version), failure)
                && checkSchema(failure);
        },
        reason);
}

bool ObjectContext::checkSchema(QString* reason)
{
    SqliteStatement columns;
    // One prepared statement serves every table: bind, step until done, then reset for the next
    // table.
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
        // Only the required columns are checked, so extra columns are accepted.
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
    // A query that yields no row counts as a failure.
    if (statement.step() != SQLITE_ROW) {
        *reason = m_connection.lastError();
        return false;
    }
    *result = statement.integer(0);
    return true;
}

bool ObjectContext::inTransaction(const std::function<bool(QString*)>& work, QString* reason)
{
    // BEGIN IMMEDIATE takes the write lock at once, so a competing writer makes this fail before
    // work has changed anything.
    if (!m_connection.execute(QStringLiteral("BEGIN IMMEDIATE"), reason))
        return false;
    if (work(reason) && m_connection.execute(QStringLiteral("COMMIT"), reason))
        return true;
    // The rollback's own error is discarded, so reason keeps the first failure.
    QString ignored;
    m_connection.execute(QStringLiteral("ROLLBACK"), &ignored);
    return false;
}

bool ObjectContext::load(QString* reason)
{
    // Links wait for the second pass because a row may point at a row of a table that is loaded
    // later.
    struct Link {
        ManagedObject* object;
        int relationship;
        qint64 target;
    };
    std::vector<Link> links;
    for (const EntityMapping& mapping : m_mappings) {
        SqliteStatement select;
        if (!m_connection.prepare(mapping.selectStatement(), &select, reason))
            return false;
        const std::vector<int>& columnSlots = mapping.columnSlots();
        const std::vector<AttributeDescription>& attributes = mapping.description().attributes;
        int result;
        while ((result = select.step()) == SQLITE_ROW) {
            // Column 0 is the key. Objects are appended in the order the select returns them, and
            // findObject's binary search needs that order to be ascending by key.
            ManagedObject* object = makeObject(mapping.index(), select.integer(0));
            for (size_t c = 0; c < columnSlots.size(); ++c) {
                const int slot = columnSlots[c];
                const int column = int(c) + 1;
                // Slots below attributeCount are attributes. Higher slots are to-one relationships
                // offset by attributeCount: with 3 attributes, slot 4 is relationship 1. A NULL
                // foreign key means no link.
                if (slot < mapping.attributeCount())
                    object->m_values[size_t(slot)] = select.column(column, attributes[size_t(slot)].type);
                else if (!select.isNull(column))
                    links.push_back({ object, slot - mapping.attributeCount(), select.integer(column) });
            }
        }
        if (result != SQLITE_DONE) {
            *reason = m_connection.lastError();
            return false;
        }
        Table& table = m_tables[size_t(mapping.index())];
        // The next key is one past the table's last, and so largest, key, and at least 1.
        if (!table.objects.empty())
            table.nextObjectID = std::max<qint64>(1, table.objects.back()->objectID() + 1);
    }
    for (const Link& link : links) {
        const int destination = link.object->m_mapping->destination(link.relationship);
        if (ManagedObject* target = findObject(destination, link.target)) {
            // relink sets both sides without recording a change, so loaded objects start with no
            // changes.
            link.object->relink(link.relationship, target);
            continue;
        }
        // A reference to a row that is gone reads as none; keys of new rows stay above it so that it
        // never comes to point at one of them.
        qint64& next = m_tables[size_t(destination)].nextObjectID;
        // Example: a dangling key 40 while next is 12 raises next to 41. The max bound keeps the
        // +1 from overflowing.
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

ManagedObject* ObjectContext::makeObject(int entity, qint64 objectID)
{
    const EntityMapping& mapping = m_mappings[size_t(entity)];
    const auto& factory = mapping.description().factory;
    // An entity with no factory gets a plain ManagedObject. A factory that returns null is an
    // error.
    std::unique_ptr<ManagedObject> object = factory ? factory() : std::unique_ptr<ManagedObject>(new ManagedObject);
    if (!object)
        throw std::logic_error("the factory of entity " + mapping.tableName().toStdString() + " made no object");
    object->attach(this, &mapping, objectID);
    // Appending keeps the key order only because each new key is above every key already in the
    // table.
    m_tables[size_t(entity)].objects.push_back(std::move(object));
    return m_tables[size_t(entity)].objects.back().get();
}

ManagedObject* ObjectContext::findObject(int entity, qint64 objectID) const
{
    const auto& objects = m_tables[size_t(entity)].objects;
    const auto found = std::lower_bound(objects.begin(), objects.end(), objectID,
        [](const std::unique_ptr<ManagedObject>& object, qint64 id) { return object->objectID() < id; });
    return found != objects.end() && (*found)->objectID() == objectID ? found->get() : nullptr;
}

ManagedObject* ObjectContext::insertNewObject(const QString& entityName)
{
    const int entity = entityIndex(entityName);
    // The post-increment hands out the current key and advances it: with next at 7 the object gets
    // 7 and next becomes 8.
    ManagedObject* object = makeObject(entity, m_tables[size_t(entity)].nextObjectID++);
    object->m_inserted = true;
    object->markPending();
    return object;
}

void ObjectContext::deleteObject(ManagedObject* object)
{
    if (!object || object->m_context != this)
        throw std::invalid_argument("the object does not belong to this context");
    // A second delete does nothing, which also ends cascades that loop back to this object.
    if (object->m_deleted)
        return;
    // The object is marked before its relationships are walked, so a cascade that reaches it again
    // returns at once.
    object->m_deleted = true;
    object->markPending();
    const EntityMapping& mapping = *object->m_mapping;
    for (int r = 0; r < mapping.relationshipCount(); ++r) {
        const bool cascade = mapping.description().relationships[size_t(r)].deleteRule == DeleteRule::Cascade;
        if (!mapping.isToMany(r)) {
            ManagedObject* target = object->m_toOne[size_t(r)];
            if (!target)
                continue;
            // The to-one is unlinked before cascading, so the target's own deletion no longer
            // finds this object among its members.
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

std::vector<ManagedObject*> ObjectContext::fetch(
    const QString& entityName, const std::function<bool(const ManagedObject*)>& predicate) const
{
    std::vector<ManagedObject*> result;
    // Deleted objects stay in their table until the context goes, so they are skipped here. A null
    // predicate accepts every object, and results come in the table's key order.
    for (const auto& object : m_tables[size_t(entityIndex(entityName))].objects) {
        if (!object->m_deleted && (!predicate || predicate(object.get())))
            result.push_back(object.get());
    }
    return result;
}

} // namespace platform
