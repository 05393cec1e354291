#pragma once

#include "platform/Error.h"
#include "platform/store/EntityMapping.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ObjectModel.h"
#include "platform/store/SqliteConnection.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace platform
{

// The object store: one SQLite file whose rows are all held in memory as ManagedObjects, one object per
// row, on the main thread. Changes stay in memory until save() writes them in one transaction; a
// deleted object lives until a save has written its deletion, then it is freed.
class ObjectContext : public QObject
{
    Q_OBJECT

public:
    enum ErrorCode {
        CannotOpen = 1, // missing folder, not a file, not SQLite, unreadable
        InvalidModel,
        NewerVersion, // written by a newer model
        MigrationFailed,
        SchemaMismatch, // a table or column the model needs is missing
        SaveFailed,
    };
    static QString errorDomain() { return QStringLiteral("platform.ObjectStore"); }

    // Opens the store at path, creating it (and its folder) when missing and migrating a file of an earlier
    // version. On failure: null and error filled in, and an existing file left exactly as it was.
    static std::unique_ptr<ObjectContext> open(const QString& path, const ObjectModel& model, Error* error);
    ~ObjectContext() override;

    const ObjectModel& model() const { return m_model; }

    // A new object with 0, false and absent strings; it becomes a row at the next save. Unknown entity
    // names throw std::invalid_argument.
    ManagedObject* insertNewObject(const QString& entityName);
    // Applies the delete rules and takes the object out of every relationship; the row goes at the next
    // save. The object stays alive, reporting isDeleted(), until a save succeeds, which frees it.
    void deleteObject(ManagedObject* object);
    // Takes back objects inserted since the last save, as if they had never been inserted: they leave
    // every relationship (objects that stay and pointed at them point at nothing), leave no change to
    // save, and are freed before this returns. For a reader that gives up on the rows it has made.
    // Throws std::logic_error for an object that a save has written.
    void discardInsertedObjects(const std::vector<ManagedObject*>& objects);
    // The live objects of the entity that match, in row order with new objects last.
    std::vector<ManagedObject*> fetch(
        const QString& entityName, const std::function<bool(const ManagedObject*)>& predicate = {}) const;

    bool hasChanges() const { return !m_pending.empty(); }
    // Writes every pending change in one transaction. On failure nothing is written, every change stays
    // pending for the next save, and error says why.
    bool save(Error* error);

Q_SIGNALS:
    // A to-many set of object gained or lost a member, directly or through its inverse.
    void relationshipChanged(platform::ManagedObject* object, const QString& relationship);

private:
    friend class ManagedObject;

    struct Table {
        // Every object of the entity, deleted ones not saved yet included, in objectID order.
        std::vector<std::unique_ptr<ManagedObject>> objects;
        qint64 nextObjectID = 1;
    };

    explicit ObjectContext(const ObjectModel& model);
    bool openFile(const QString& path, ErrorCode* code, QString* reason);
    bool prepareFile(ErrorCode* code, QString* reason);
    bool createSchema(QString* reason);
    bool migrate(int fromVersion, ErrorCode* code, QString* reason);
    bool checkSchema(QString* reason);
    bool readInteger(const QString& sql, qint64* result, QString* reason);
    bool inTransaction(const std::function<bool(QString*)>& work, QString* reason);
    bool load(QString* reason);
    bool writePending(QString* reason);
    // Frees the objects of these entities that are deleted.
    void dropDeleted(const std::vector<bool>& entities);
    int entityIndex(const QString& name) const;
    std::unique_ptr<ManagedObject> newObject(int entity) const;
    ManagedObject* findObject(int entity, qint64 objectID) const;

    ObjectModel m_model;
    std::vector<EntityMapping> m_mappings;
    QHash<QString, int> m_entityIndexes;
    std::vector<Table> m_tables;
    // Objects inserted, changed or deleted since the last successful save, in the order of their first change.
    std::vector<ManagedObject*> m_pending;
    SqliteConnection m_connection;
};

} // namespace platform
