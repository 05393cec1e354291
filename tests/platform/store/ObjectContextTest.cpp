/*
 * Exercises ObjectContext, an object store in a SQLite file, described by an ObjectModel of
 * entities, typed attributes and paired relationships. Most tests open a context on a fresh path
 * through the fixture, change ManagedObjects in memory, save, and often reopen to compare what
 * comes back. rawExec and rawInteger reach the same file with SQLite directly, to plant conditions
 * as another program would or to read what a save wrote. Covered are defaults, type round trips,
 * inverses and their signals, cascade and nullify deletes, failed and blocked saves, transient
 * values, migrations, refused files, discarding inserted objects, and the storage of one row's
 * values.
 */
#include "platform/store/ObjectContext.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <future>
#include <map>
#include <random>
#include <thread>

using namespace platform;

namespace
{

// A model class as the application's model writes them: typed accessors over attribute indexes. It
// counts its living objects, to see when the store frees them.
class Owner : public ManagedObject
{
public:
    // Attribute indexes in the order testModel lists Owner's attributes, so Owner::Name is the
    // index of "name"; reordering either side breaks the typed access.
    enum { Number, Big, Ratio, Flag, Name, Secret };
    // Relationship indexes in model order: items is 0, notes is 1.
    enum { Items, Notes };
    Owner() { ++alive; }
    ~Owner() override { --alive; }
    QString name() const { return value(Name).toString(); }
    // Never reset, so the exact counts later tests expect hold only if every earlier context freed
    // its owners when it went.
    static inline int alive = 0;
};

// Owner has six attributes, the last flagged transient, and two to-many relationships with
// different delete rules; Item and Note each point back with a to-one. Version 2 adds
// Item.nickname, and the migration keyed 2 holds the SQL that brings a version-1 file to it.
ObjectModel testModel(int version = 1)
{
    using T = AttributeType;
    // Relationship entries read as name, destination, inverse, to-many, delete rule; the lambda
    // makes Owner instances, while Item and Note pass an empty factory.
    EntityDescription owner { QStringLiteral("Owner"),
        { { "number", T::Int32 }, { "big", T::Int64 }, { "ratio", T::Float }, { "flag", T::Bool },
            { "name", T::String }, { "secret", T::String, true } },
        { { "items", "Item", "owner", true, DeleteRule::Cascade },
            { "notes", "Note", "owner", true, DeleteRule::Nullify } },
        [] { return std::make_unique<Owner>(); } };
    EntityDescription item { QStringLiteral("Item"), { { "label", T::String }, { "count", T::Int32 } },
        { { "owner", "Owner", "items", false } }, {} };
    // Only the version-2 model has nickname; a version-1 file opened with it runs the migration
    // keyed 2.
    if (version >= 2)
        item.attributes.push_back({ "nickname", T::String });
    EntityDescription note { QStringLiteral("Note"), { { "text", T::String } },
        { { "owner", "Owner", "notes", false } }, {} };
    return ObjectModel { QStringLiteral("Test"), version, { owner, item, note },
        { { 2, { QStringLiteral("ALTER TABLE \"Item\" ADD COLUMN \"nickname\" TEXT") } } } };
}

// Direct access to the file, as another program would have it.
void rawExec(const QString& path, const char* sql)
{
    // A separate connection, so the change is made outside the context; a failure is reported with
    // SQLite's message and the statement.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* message = nullptr;
    const int result = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    EXPECT_EQ(result, SQLITE_OK) << (message ? message : "") << " in " << sql;
    // sqlite3_free accepts the null left when the statement raised no error.
    sqlite3_free(message);
    sqlite3_close(db);
}

// Returns -1 when the statement fails to prepare or yields no row, so a failure cannot pass for a
// count of 0.
qint64 rawInteger(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_stmt* statement = nullptr;
    qint64 result = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        result = sqlite3_column_int64(statement, 0);
    // sqlite3_finalize on a null statement does nothing, so cleanup runs on every path.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return result;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // An empty array on failure to open, which the refused-files test treats as a setup failure.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ObjectContextTest : public ::testing::Test
{
protected:
    // Reports the store's error text if opening fails; callers still assert on the returned
    // pointer.
    std::unique_ptr<ObjectContext> open(const ObjectModel& model = testModel())
    {
        Error error;
        auto context = ObjectContext::open(path, model, &error);
        EXPECT_TRUE(context) << error.message.toStdString();
        return context;
    }
    std::unique_ptr<ObjectContext> reopen(
        std::unique_ptr<ObjectContext>& context, const ObjectModel& model = testModel())
    {
        // The old context is destroyed first, so it has closed the file before the new one opens
        // it.
        context.reset();
        return open(model);
    }
    bool save(ObjectContext& context)
    {
        Error error;
        const bool saved = context.save(&error);
        EXPECT_TRUE(saved) << error.message.toStdString();
        return saved;
    }

    QTemporaryDir dir;
    // Two folders below the temporary directory that do not exist yet, so the first open has to
    // create them.
    QString path = dir.filePath(QStringLiteral("nested/folder/store"));
};

TEST_F(ObjectContextTest, NewFileIsCreatedWithItsFolderAndVersionAndLeavesOneFile)
{
    auto context = open(testModel(2));
    ASSERT_TRUE(context);
    context->insertNewObject("Item")->setValue("label", "x");
    ASSERT_TRUE(save(*context));
    context.reset();
    // user_version carries the model's version.
    EXPECT_EQ(rawInteger(path, "PRAGMA user_version"), 2);
    // Once closed, only the store file remains in the folder: no journal or other side file.
    EXPECT_EQ(QDir(dir.filePath("nested/folder")).entryList(QDir::Files), QStringList { "store" });
}

TEST_F(ObjectContextTest, NewObjectsStartWithZeroFalseAndAbsentStrings)
{
    auto context = open();
    ManagedObject* owner = context->insertNewObject("Owner");
    EXPECT_TRUE(owner->isInserted());
    // Defaults are zero of each attribute's own type, false, and a null string rather than an
    // empty one.
    EXPECT_EQ(owner->value(Owner::Number), QVariant(0));
    EXPECT_EQ(owner->value(Owner::Big), QVariant(qint64(0)));
    EXPECT_EQ(owner->value(Owner::Ratio), QVariant(0.0f));
    EXPECT_EQ(owner->value(Owner::Flag), QVariant(false));
    EXPECT_TRUE(owner->value(Owner::Name).isNull());
    ASSERT_TRUE(save(*context));
    context.reset();
    // The transient attribute gets no column, and the row holds exactly the defaults.
    EXPECT_EQ(rawInteger(path, "SELECT count(*) FROM pragma_table_info('Owner') WHERE name = 'secret'"), 0);
    EXPECT_EQ(rawInteger(path,
                  "SELECT count(*) FROM Owner WHERE number = 0 AND big = 0 AND ratio = 0 AND flag = 0 "
                  "AND name IS NULL"),
        1);
}

TEST_F(ObjectContextTest, EveryAttributeTypeSurvivesSaveAndReopen)
{
    struct Case {
        const char* attribute;
        QVariant value;
    };
    // Extremes of each numeric type, the largest float, null and empty strings as distinct values,
    // quotes and SQL text that must come back verbatim, and a string with an embedded NUL whose 12
    // bytes must all survive.
    const std::vector<Case> cases {
        { "number", INT32_MIN },
        { "number", INT32_MAX },
        { "big", qint64(INT64_MIN) },
        { "big", qint64(INT64_MAX) },
        { "ratio", -1.25f },
        { "ratio", 3.4028235e38f },
        { "flag", true },
        { "name", QVariant() },
        { "name", QString("") },
        { "name", QString::fromUtf8("Blåbær \"sitat\" 'x'; DROP TABLE Owner;--") },
        { "name", QString::fromUtf8("before\0after", 12) },
    };
    auto context = open();
    std::vector<qint64> ids;
    for (const Case& c : cases) {
        ManagedObject* owner = context->insertNewObject("Owner");
        // Name is set first, so that the null case really changes it from a value back to null,
        // and only that case leaves name null.
        owner->setValue("name", "placeholder");
        owner->setValue(c.attribute, c.value);
        ids.push_back(owner->objectID());
    }
    ASSERT_TRUE(save(*context));
    context = reopen(context);
    ASSERT_TRUE(context);
    // fetch returns owners in insertion order, which the index-by-index comparison relies on.
    const std::vector<ManagedObject*> owners = context->fetch("Owner");
    ASSERT_EQ(owners.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(owners[i]->objectID(), ids[i]);
        const QVariant stored = owners[i]->value(cases[i].attribute);
        EXPECT_EQ(stored.isNull(), cases[i].value.isNull());
        // The stored type must match exactly, for example int for number and float for ratio, with
        // no widening.
        EXPECT_EQ(stored.metaType(), cases[i].value.isNull() ? QMetaType() : cases[i].value.metaType());
        EXPECT_EQ(stored, cases[i].value);
    }
    // Only the null case leaves name null and only the empty case stores '', so null and empty
    // stay distinct on disk.
    EXPECT_EQ(rawInteger(path, "SELECT count(*) FROM Owner WHERE name IS NULL"), 1);
    EXPECT_EQ(rawInteger(path, "SELECT count(*) FROM Owner WHERE name = ''"), 1);
}

TEST_F(ObjectContextTest, OneObjectPerRowOfTheModelsClassAndEqualValuesAreNoChange)
{
    auto context = open();
    context->insertNewObject("Owner")->setValue("name", "Ada");
    ASSERT_TRUE(save(*context));
    context = reopen(context);
    ASSERT_TRUE(context);
    const auto first = context->fetch("Owner");
    ASSERT_EQ(first.size(), 1u);
    // A predicate fetch gives the same pointer: one object per row within a context.
    EXPECT_EQ(first, context->fetch("Owner", [](const ManagedObject* o) { return o->value("name") == "Ada"; }));
    EXPECT_TRUE(context->fetch("Owner", [](const ManagedObject* o) { return o->value("name") == "Bob"; }).empty());
    // The fetched object is the Owner subclass that the model's factory made.
    auto* owner = dynamic_cast<Owner*>(first[0]);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->name(), "Ada");

    EXPECT_FALSE(context->hasChanges());
    // Setting a value equal to the current one, even 0 over the default, records no change.
    owner->setValue(Owner::Name, QString("Ada"));
    EXPECT_FALSE(context->hasChanges());
    owner->setValue(Owner::Number, 0);
    EXPECT_FALSE(context->hasChanges());
    // A numeric string converts to the attribute's type and counts as a change; a non-numeric one
    // throws, as do an unknown attribute or entity.
    owner->setValue(Owner::Number, QString("7"));
    EXPECT_EQ(owner->value(Owner::Number), QVariant(7));
    EXPECT_TRUE(owner->hasChanges());
    EXPECT_THROW(owner->setValue(Owner::Number, QString("seven")), std::invalid_argument);
    EXPECT_THROW(owner->value("nothing"), std::invalid_argument);
    EXPECT_THROW(context->insertNewObject("Nothing"), std::invalid_argument);
}

TEST_F(ObjectContextTest, RelationshipsAndInversesSurviveReopen)
{
    auto context = open();
    ManagedObject* ada = context->insertNewObject("Owner");
    ada->setValue("name", "Ada");
    ManagedObject* bob = context->insertNewObject("Owner");
    bob->setValue("name", "Bob");
    std::vector<ManagedObject*> items;
    for (int i = 0; i < 3; ++i) {
        items.push_back(context->insertNewObject("Item"));
        items.back()->setValue("count", i);
        // Setting the to-one also puts the item into ada's items set.
        items.back()->setToOne("owner", ada);
    }
    ada->addToMany(Owner::Notes, context->insertNewObject("Note"));
    // Moving an item takes it out of its old owner's set; removing one clears its owner.
    bob->addToMany("items", items[1]);
    ada->removeFromMany("items", items[2]);
    EXPECT_EQ(items[1]->toOne("owner"), bob);
    EXPECT_FALSE(ada->toMany("items").contains(items[1]));
    EXPECT_EQ(items[2]->toOne("owner"), nullptr);
    EXPECT_EQ(ada->toMany("items").size(), 1);
    ASSERT_TRUE(save(*context));

    context = reopen(context);
    ASSERT_TRUE(context);
    const auto owners = context->fetch("Owner");
    ASSERT_EQ(owners.size(), 2u);
    const auto itemsAgain = context->fetch("Item");
    ASSERT_EQ(itemsAgain.size(), 3u);
    // Reopened rows keep the links as last set: item 0 with ada, item 1 with bob, item 2 with
    // none, owners coming back in insertion order.
    EXPECT_EQ(itemsAgain[0]->toOne("owner"), owners[0]);
    EXPECT_EQ(itemsAgain[1]->toOne("owner"), owners[1]);
    EXPECT_EQ(itemsAgain[2]->toOne("owner"), nullptr);
    EXPECT_EQ(owners[0]->toMany("items").values(), std::vector<ManagedObject*> { itemsAgain[0] });
    EXPECT_EQ(owners[1]->toMany("items").values(), std::vector<ManagedObject*> { itemsAgain[1] });
    EXPECT_EQ(owners[0]->toMany(Owner::Notes).size(), 1);
    // toMany on a to-one name, and a to-one given an Item where an Owner belongs, both throw
    // invalid_argument.
    EXPECT_THROW(owners[0]->toMany("owner"), std::invalid_argument);
    EXPECT_THROW(itemsAgain[0]->setToOne("owner", itemsAgain[1]), std::invalid_argument);
}

TEST_F(ObjectContextTest, DeleteCascadesAndNullifiesAndKeepsObjectsUntilTheSave)
{
    auto context = open();
    ManagedObject* owner = context->insertNewObject("Owner");
    ManagedObject* other = context->insertNewObject("Owner");
    ManagedObject* item = context->insertNewObject("Item");
    item->setToOne("owner", owner);
    context->insertNewObject("Item")->setToOne("owner", owner);
    context->insertNewObject("Item")->setToOne("owner", other);
    ManagedObject* note = context->insertNewObject("Note");
    note->setToOne("owner", owner);
    // Saved first, so the deletion below applies to stored objects, which stay in memory until the
    // next save.
    ASSERT_TRUE(save(*context));

    // Cascade on items deletes both of owner's items; nullify on notes only clears the note's
    // owner; other's item is untouched.
    context->deleteObject(owner);
    EXPECT_TRUE(owner->isDeleted());
    EXPECT_TRUE(item->isDeleted());
    EXPECT_EQ(item->toOne("owner"), nullptr);
    EXPECT_FALSE(note->isDeleted());
    EXPECT_EQ(note->toOne("owner"), nullptr);
    EXPECT_TRUE(owner->toMany("items").isEmpty());
    // Deleted objects leave fetch results at once, though they still exist.
    EXPECT_EQ(context->fetch("Owner"), std::vector<ManagedObject*> { other });
    EXPECT_EQ(context->fetch("Item").size(), 1u);
    // Linking to a deleted object is a logic_error, unlike the invalid_argument of a wrong name or
    // type.
    EXPECT_THROW(note->setToOne("owner", owner), std::logic_error);
    // Both owners are still alive: the deleted one is freed only by the save.
    EXPECT_EQ(Owner::alive, 2);
    // The save that writes the deletion frees the deleted objects.
    ASSERT_TRUE(save(*context));
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(Owner::alive, 1);

    context = reopen(context);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->fetch("Owner").size(), 1u);
    EXPECT_EQ(context->fetch("Item").size(), 1u);
    const auto notes = context->fetch("Note");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]->toOne("owner"), nullptr);
}

TEST_F(ObjectContextTest, InsertedThenDeletedBeforeSaveWritesNothing)
{
    auto context = open();
    // An object inserted and deleted before any save leaves no change and no row.
    context->deleteObject(context->insertNewObject("Owner"));
    ASSERT_TRUE(save(*context));
    EXPECT_FALSE(context->hasChanges());
    context.reset();
    EXPECT_EQ(rawInteger(path, "SELECT count(*) FROM Owner"), 0);
}

TEST_F(ObjectContextTest, FailedSaveWritesNothingKeepsEveryChangeAndTheNextSaveWritesThem)
{
    auto context = open();
    ManagedObject* kept = context->insertNewObject("Owner");
    kept->setValue("name", "old");
    ManagedObject* doomed = context->insertNewObject("Item");
    ASSERT_TRUE(save(*context));

    ManagedObject* fresh = context->insertNewObject("Item");
    fresh->setToOne("owner", kept);
    kept->setValue("name", "new");
    context->deleteObject(doomed);
    // Another program makes the update fail after the insert has run inside the transaction.
    rawExec(path, "CREATE TRIGGER refuse BEFORE UPDATE ON Owner BEGIN SELECT RAISE(ABORT, 'refused'); END");

    Error error;
    // The failed save must leave every pending change in place so that a later save can retry it.
    EXPECT_FALSE(context->save(&error));
    EXPECT_EQ(error.domain, "platform.ObjectStore");
    EXPECT_EQ(error.code, ObjectContext::SaveFailed);
    EXPECT_TRUE(error.message.contains("refused")) << error.message.toStdString();
    EXPECT_TRUE(context->hasChanges());
    EXPECT_TRUE(fresh->isInserted());
    EXPECT_TRUE(kept->hasChanges());
    // The pending deletion is still recorded on doomed.
    EXPECT_TRUE(doomed->hasChanges());
    // The file still holds only the first save: doomed's row is there, fresh's is not, and the
    // name is old, so the insert that ran was rolled back.
    EXPECT_EQ(rawInteger(path, "SELECT count(*) FROM Item"), 1);
    EXPECT_EQ(rawInteger(path, "SELECT count(*) FROM Owner WHERE name = 'old'"), 1);

    rawExec(path, "DROP TRIGGER refuse");
    ASSERT_TRUE(save(*context));
    EXPECT_FALSE(fresh->isInserted());
    EXPECT_FALSE(context->hasChanges());
    // The id handed out at insert survives the failed save and becomes the row's key.
    const qint64 freshID = fresh->objectID();
    context = reopen(context);
    ASSERT_TRUE(context);
    const auto owners = context->fetch("Owner");
    ASSERT_EQ(owners.size(), 1u);
    EXPECT_EQ(owners[0]->value("name"), "new");
    const auto items = context->fetch("Item");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->objectID(), freshID);
    EXPECT_EQ(items[0]->toOne("owner"), owners[0]);
}

TEST_F(ObjectContextTest, ASaveWaitsAMomentForAnotherWritersLock)
{
    auto context = open();
    ManagedObject* owner = context->insertNewObject("Owner");
    ASSERT_TRUE(save(*context));
    owner->setValue("name", "after the lock");

    // Another program writes to the file and lets go a moment later.
    std::promise<void> locked;
    std::thread other([&] {
        sqlite3* db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        // BEGIN IMMEDIATE takes the write lock at once; the promise is fulfilled only afterwards,
        // so the save below starts while the lock is held.
        sqlite3_exec(db, "BEGIN IMMEDIATE; UPDATE Owner SET number = 7", nullptr, nullptr, nullptr);
        locked.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    });
    locked.get_future().wait();
    // The save must wait out the other writer's 200 ms rather than fail at once on the busy lock.
    EXPECT_TRUE(save(*context));
    other.join();
    // Both writes land, the other writer's number and this save's name, so the update touched only
    // name.
    EXPECT_EQ(rawInteger(path, "SELECT count(*) FROM Owner WHERE name = 'after the lock' AND number = 7"), 1);
}

TEST_F(ObjectContextTest, SaveWritesOnlyTheChangedColumns)
{
    auto context = open();
    ManagedObject* owner = context->insertNewObject("Owner");
    ASSERT_TRUE(save(*context));
    // Changes name behind the context's back; the next save sets only number and must leave name
    // as written here.
    rawExec(path, "UPDATE Owner SET name = 'written elsewhere'");
    owner->setValue("number", 5);
    ASSERT_TRUE(save(*context));
    EXPECT_EQ(rawInteger(path, "SELECT count(*) FROM Owner WHERE name = 'written elsewhere' AND number = 5"), 1);
}

TEST_F(ObjectContextTest, TransientValueStaysInMemoryAndNeverReachesTheFile)
{
    const QByteArray marker = "MARKER-4711-credential";
    auto context = open();
    ManagedObject* owner = context->insertNewObject("Owner");
    // A transient value; setting it again after the save must not mark the context changed.
    owner->setValue(Owner::Secret, QString::fromLatin1(marker));
    ASSERT_TRUE(save(*context));
    owner->setValue(Owner::Secret, QString::fromLatin1(marker + "-changed"));
    EXPECT_FALSE(context->hasChanges());
    // A real change forces a save that writes Owner's row while the secret holds its newer value.
    owner->setValue(Owner::Number, 1);
    ASSERT_TRUE(save(*context));
    EXPECT_EQ(owner->value(Owner::Secret), QString::fromLatin1(marker + "-changed"));

    context = reopen(context);
    ASSERT_TRUE(context);
    EXPECT_TRUE(context->fetch("Owner")[0]->value(Owner::Secret).isNull());
    context.reset();
    // Every file in the folder is searched for the marker bytes, including any side file.
    for (const QString& file : QDir(dir.filePath("nested/folder")).entryList(QDir::Files))
        EXPECT_FALSE(fileBytes(dir.filePath("nested/folder/" + file)).contains(marker)) << file.toStdString();
}

TEST_F(ObjectContextTest, OverwrittenAndDeletedValuesDoNotLingerInTheFile)
{
    const QByteArray marker = "MARKER-0815-replaced";
    auto context = open();
    ManagedObject* kept = context->insertNewObject("Owner");
    kept->setValue("name", QString::fromLatin1(marker + "-a"));
    ManagedObject* removed = context->insertNewObject("Owner");
    removed->setValue("name", QString::fromLatin1(marker + "-b"));
    ASSERT_TRUE(save(*context));
    // One value is overwritten with an empty string and the other row deleted; neither old text
    // may remain anywhere in the file's bytes.
    kept->setValue("name", "");
    context->deleteObject(removed);
    ASSERT_TRUE(save(*context));
    context.reset();
    EXPECT_FALSE(fileBytes(path).contains(marker));
}

TEST_F(ObjectContextTest, EarlierVersionIsMigratedWithItsRows)
{
    auto context = open(testModel(1));
    ASSERT_TRUE(context);
    ManagedObject* owner = context->insertNewObject("Owner");
    context->insertNewObject("Item")->setToOne("owner", owner);
    ASSERT_TRUE(save(*context));

    // Reopening with version 2 runs the migration: rows and the relationship from version 1
    // survive, and the new column reads as null.
    context = reopen(context, testModel(2));
    ASSERT_TRUE(context);
    const auto items = context->fetch("Item");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->toOne("owner"), context->fetch("Owner")[0]);
    EXPECT_TRUE(items[0]->value("nickname").isNull());
    items[0]->setValue("nickname", "Nick");
    ASSERT_TRUE(save(*context));
    context = reopen(context, testModel(2));
    ASSERT_TRUE(context);
    EXPECT_EQ(context->fetch("Item")[0]->value("nickname"), "Nick");
    context.reset();
    EXPECT_EQ(rawInteger(path, "PRAGMA user_version"), 2);
}

TEST_F(ObjectContextTest, ReferenceToAMissingRowReadsAsNoneAndNewKeysStayAboveIt)
{
    auto context = open();
    context->insertNewObject("Item");
    ASSERT_TRUE(save(*context));
    context.reset();
    // Points the item at an owner id that has no row.
    rawExec(path, "UPDATE Item SET owner = 99");
    context = open();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->fetch("Item")[0]->toOne("owner"), nullptr);
    // New ids start above 99 even though no Owner row has that id, so a new owner cannot take it
    // and adopt the item.
    EXPECT_GT(context->insertNewObject("Owner")->objectID(), 99);
}

// Each case leaves a file that the store must refuse without changing a byte of it.
TEST_F(ObjectContextTest, RefusedFilesAreLeftExactlyAsTheyWere)
{
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        ObjectModel model;
        int code;
    };
    // A maker that writes the given bytes as the whole file.
    const auto writeBytes = [](const QByteArray& bytes) {
        return [bytes](const QString& file) {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        };
    };
    // A maker that creates a valid store of that version with one owner row, so that a refused
    // open has real content to leave untouched.
    const auto storeOfVersion = [this](int version) {
        return [this, version](const QString& file) {
            Error error;
            auto context = ObjectContext::open(file, testModel(version), &error);
            ASSERT_TRUE(context) << error.message.toStdString();
            context->insertNewObject("Owner")->setValue("name", "keep me");
            ASSERT_TRUE(save(*context));
        };
    };
    // The second statement fails after the first succeeded, so the column the first one added must
    // not be left behind.
    ObjectModel failingMigration = testModel(2);
    failingMigration.migrations
        = { { 2, { "ALTER TABLE \"Item\" ADD COLUMN \"nickname\" TEXT", "DROP TABLE Missing" } } };
    // No migration to version 2 at all.
    ObjectModel noMigration = testModel(2);
    noMigration.migrations.clear();
    // The migration adds a column under the wrong name, so the resulting table does not match the
    // version-2 model.
    ObjectModel wrongMigration = testModel(2);
    wrongMigration.migrations = { { 2, { "ALTER TABLE \"Item\" ADD COLUMN \"nick\" TEXT" } } };

    const std::vector<Case> cases {
        { "garbage", writeBytes(QByteArray(4096, 'x')), testModel(), ObjectContext::CannotOpen },
        { "truncated header", writeBytes("SQLite format 3"), testModel(), ObjectContext::CannotOpen },
        { "newer version", storeOfVersion(2), testModel(1), ObjectContext::NewerVersion },
        { "failing migration", storeOfVersion(1), failingMigration, ObjectContext::MigrationFailed },
        { "missing migration", storeOfVersion(1), noMigration, ObjectContext::MigrationFailed },
        { "migration leaves a column out", storeOfVersion(1), wrongMigration, ObjectContext::MigrationFailed },
        { "column missing",
            [&](const QString& file) {
                storeOfVersion(1)(file);
                // A version-1 file whose Item table has lost a column the model needs.
                rawExec(file, "ALTER TABLE Item DROP COLUMN count");
            },
            testModel(1), ObjectContext::SchemaMismatch },
        { "unversioned foreign database", [](const QString& file) { rawExec(file, "CREATE TABLE t (x)"); }, testModel(),
            ObjectContext::MigrationFailed },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QString::fromLatin1(c.name));
        // Each case gets its own file in the temporary folder, named after the case.
        c.make(file);
        const QByteArray before = fileBytes(file);
        ASSERT_FALSE(before.isEmpty());

        Error error;
        EXPECT_FALSE(ObjectContext::open(file, c.model, &error));
        EXPECT_EQ(error.domain, "platform.ObjectStore");
        EXPECT_EQ(error.code, c.code) << error.message.toStdString();
        EXPECT_FALSE(error.message.isEmpty());
        // The file must be byte for byte as before, and no rollback journal may be left beside it.
        EXPECT_EQ(fileBytes(file), before);
        EXPECT_FALSE(QFile::exists(file + "-journal"));
    }
}

TEST_F(ObjectContextTest, FolderInPlaceOfTheFileAndInconsistentModelAreRefused)
{
    // A folder stands where the store file should be.
    ASSERT_TRUE(QDir().mkpath(path));
    Error error;
    EXPECT_FALSE(ObjectContext::open(path, testModel(), &error));
    EXPECT_EQ(error.code, ObjectContext::CannotOpen);

    ObjectModel broken = testModel();
    // Item's owner now names notes as its inverse, whose destination is Note, so the pair no
    // longer mirrors each other.
    broken.entities[1].relationships[0].inverse = "notes";
    EXPECT_FALSE(ObjectContext::open(dir.filePath("other"), broken, &error));
    EXPECT_EQ(error.code, ObjectContext::InvalidModel);
    // The model is checked before any file is created.
    EXPECT_FALSE(QFile::exists(dir.filePath("other")));
}

TEST_F(ObjectContextTest, RelationshipChangedFiresForEverySetChangeFromBothSides)
{
    auto context = open();
    ManagedObject* ada = context->insertNewObject("Owner");
    ManagedObject* bob = context->insertNewObject("Owner");
    ManagedObject* item = context->insertNewObject("Item");
    std::vector<std::pair<ManagedObject*, QString>> seen;
    // Checking inside the slot proves both sides are already consistent when the signal arrives.
    QObject::connect(
        context.get(), &ObjectContext::relationshipChanged, [&](ManagedObject* object, const QString& relationship) {
            // Observers see both sides already in step.
            for (ManagedObject* member : object->toMany(relationship))
                EXPECT_EQ(member->toOne("owner"), object);
            EXPECT_EQ(object->toMany(relationship).contains(item), item->toOne("owner") == object);
            seen.emplace_back(object, relationship);
        });
    QSignalSpy spy(context.get(), &ObjectContext::relationshipChanged);

    // Signals go to the owner side only: this link gives ada; moving to bob gives ada then bob;
    // removing gives bob; adding back gives ada.
    item->setToOne("owner", ada);
    bob->addToMany("items", item);
    bob->removeFromMany("items", item);
    ada->addToMany(Owner::Items, item);
    // The same owner set again by index 0, the item's owner relationship, emits nothing.
    item->setToOne(0, ada);
    // Deleting the item takes it out of ada's set, the sixth signal.
    context->deleteObject(item);

    using Seen = std::vector<std::pair<ManagedObject*, QString>>;
    EXPECT_EQ(seen,
        (Seen { { ada, "items" }, { ada, "items" }, { bob, "items" }, { bob, "items" }, { ada, "items" },
            { ada, "items" } }));
    ASSERT_EQ(spy.count(), 6);
    // The third signal is bob gaining the item, right after ada lost it.
    EXPECT_EQ(spy.at(2).at(0).value<ManagedObject*>(), bob);
}

} // namespace

namespace
{

TEST_F(ObjectContextTest, DiscardedObjectsLeaveNoChangeNoLinkAndAreFreedAtOnce)
{
    auto context = open();
    auto* kept = static_cast<Owner*>(context->insertNewObject("Owner"));
    ManagedObject* oldItem = context->insertNewObject("Item");
    oldItem->setToOne("owner", kept);
    ASSERT_TRUE(save(*context));

    ManagedObject* fresh = context->insertNewObject("Owner");
    ManagedObject* freshItem = context->insertNewObject("Item");
    freshItem->setToOne("owner", fresh);
    ManagedObject* strayItem = context->insertNewObject("Item");
    strayItem->setToOne("owner", kept);
    ManagedObject* stayingNewItem = context->insertNewObject("Item");
    stayingNewItem->setToOne("owner", fresh);
    // oldItem is saved but now points at an unsaved owner.
    oldItem->setToOne("owner", fresh);
    ASSERT_EQ(Owner::alive, 2);
    QSignalSpy changes(context.get(), &ObjectContext::relationshipChanged);

    // Discards three unsaved objects: fresh is freed at once, and every link from a staying object
    // into them is cleared.
    context->discardInsertedObjects({ fresh, freshItem, strayItem });
    EXPECT_EQ(Owner::alive, 1);
    // Objects that stay no longer point at what went; the kept owner lost the stray item.
    EXPECT_EQ(stayingNewItem->toOne("owner"), nullptr);
    EXPECT_EQ(oldItem->toOne("owner"), nullptr);
    EXPECT_TRUE(kept->toMany("items").isEmpty());
    EXPECT_EQ(context->fetch("Item"), (std::vector<ManagedObject*> { oldItem, stayingNewItem }));
    // The sets touched by the discard each signal their change, at least three signals in all.
    EXPECT_GE(changes.count(), 3);
    // An object already saved cannot be discarded.
    EXPECT_THROW(context->discardInsertedObjects({ kept }), std::logic_error);

    ASSERT_TRUE(save(*context));
    context = reopen(context);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->fetch("Owner").size(), 1u);
    const auto items = context->fetch("Item");
    ASSERT_EQ(items.size(), 2u);
    // oldItem's cleared link was itself a change and is saved as none.
    EXPECT_EQ(items[0]->toOne("owner"), nullptr);
    EXPECT_EQ(items[1]->toOne("owner"), nullptr);
}

TEST_F(ObjectContextTest, DiscardingEverythingInsertedLeavesNothingToSave)
{
    auto context = open();
    ManagedObject* owner = context->insertNewObject("Owner");
    ManagedObject* item = context->insertNewObject("Item");
    item->setToOne("owner", owner);
    // The item is listed before its owner, and discarding both leaves no change behind.
    context->discardInsertedObjects({ item, owner });
    EXPECT_FALSE(context->hasChanges());
    EXPECT_TRUE(context->fetch("Owner").empty());
    // Zero also requires that earlier tests' contexts freed their owners.
    EXPECT_EQ(Owner::alive, 0);
}

TEST_F(ObjectContextTest, LargeSetsStayInStepWithTheirInverses)
{
    auto context = open();
    ManagedObject* ada = context->insertNewObject("Owner");
    ManagedObject* bob = context->insertNewObject("Owner");
    std::vector<ManagedObject*> items;
    // 100 items, all with ada at first.
    for (int i = 0; i < 100; ++i) {
        items.push_back(context->insertNewObject("Item"));
        items.back()->setValue("count", i);
        items.back()->setToOne("owner", ada);
    }
    // Remove some, move some, delete some, past the size at which a set starts indexing its members.
    for (int i = 0; i < 100; i += 3)
        ada->removeFromMany("items", items[size_t(i)]);
    for (int i = 1; i < 100; i += 7)
        bob->addToMany("items", items[size_t(i)]);
    for (int i = 2; i < 100; i += 11)
        context->deleteObject(items[size_t(i)]);
    // Each surviving item's owner, used to check membership from both sides and to count the
    // expected set sizes.
    std::map<ManagedObject*, ManagedObject*> owners;
    for (ManagedObject* item : items) {
        if (item->isDeleted())
            continue;
        owners[item] = item->toOne("owner");
        EXPECT_EQ(ada->toMany("items").contains(item), owners[item] == ada);
        EXPECT_EQ(bob->toMany("items").contains(item), owners[item] == bob);
    }
    const auto count = [&](ManagedObject* owner) {
        return std::count_if(
            owners.begin(), owners.end(), [owner](const auto& entry) { return entry.second == owner; });
    };
    EXPECT_EQ(ada->toMany("items").size(), count(ada));
    EXPECT_EQ(bob->toMany("items").size(), count(bob));
    for (ManagedObject* member : ada->toMany("items"))
        EXPECT_EQ(member->toOne("owner"), ada);

    ASSERT_TRUE(save(*context));
    context = reopen(context);
    ASSERT_TRUE(context);
    const auto reopened = context->fetch("Owner");
    ASSERT_EQ(reopened.size(), 2u);
    // fetch returns owners in insertion order, so reopened[0] is ada and reopened[1] is bob.
    EXPECT_EQ(reopened[0]->toMany("items").size(), count(ada));
    EXPECT_EQ(reopened[1]->toMany("items").size(), count(bob));
}

// Every value of a row lives in one record; any order of changes to its texts and numbers must leave
// each of them as last set, in memory and in the file.
TEST_F(ObjectContextTest, EveryValueOfARowIsAsLastSetWhateverTheOrderOfChanges)
{
    using T = AttributeType;
    // Four strings at indexes 0, 2, 4 and 6, interleaved with numbers, the one at 6 transient;
    // flag and ratio are never set.
    const ObjectModel model { QStringLiteral("Cards"), 1,
        { { QStringLiteral("Card"),
            { { "a", T::String }, { "n", T::Int32 }, { "b", T::String }, { "big", T::Int64 }, { "c", T::String },
                { "flag", T::Bool }, { "hidden", T::String, true }, { "ratio", T::Float } },
            {}, {} } },
        {} };
    const int texts[] = { 0, 2, 4, 6 };
    // Null, empty, short, non-ASCII, with a NUL byte, and 5000 bytes long, so texts grow and
    // shrink in both directions.
    const QByteArray choices[]
        = { QByteArray(), QByteArray(""), "x", "Blåbær", QByteArray("nul\0byte", 8), QByteArray(5000, 'z') };
    // A fixed seed makes any failure repeat.
    std::mt19937 random(7);
    auto context = open(model);
    ASSERT_TRUE(context);
    std::vector<ManagedObject*> cards;
    std::vector<std::map<int, QByteArray>> expected;
    for (int card = 0; card < 20; ++card) {
        ManagedObject* object = context->insertNewObject("Card");
        std::map<int, QByteArray> values { { 0, {} }, { 2, {} }, { 4, {} }, { 6, {} } };
        for (int change = 0; change < 30; ++change) {
            const int attribute = texts[random() % 4];
            if (random() % 4 == 0) {
                // A text set from another text of the same record, which may move as it changes.
                const int from = texts[random() % 4];
                // An absent source is passed as a null view rather than its empty bytes, so absent
                // and empty stay distinct; values mirrors the copy.
                const QByteArrayView source = object->utf8Value(from);
                object->setUtf8Value(attribute, object->isAbsent(from) ? QByteArrayView() : source);
                values[attribute] = values[from];
            } else {
                const QByteArray& value = choices[random() % std::size(choices)];
                object->setUtf8Value(
                    attribute, value.isNull() ? QByteArrayView() : QByteArrayView(value.constData(), value.size()));
                values[attribute] = value;
            }
            // Numbers change between text changes, so fixed-size values sit beside texts whose
            // size keeps changing.
            object->setInt32Value(1, qint32(random()));
            // Shifted by 20 so that the values pass 32 bits.
            object->setInt64Value(3, qint64(random()) << 20);
        }
        for (const auto& [attribute, value] : values) {
            EXPECT_EQ(object->isAbsent(attribute), value.isNull());
            EXPECT_EQ(object->utf8Value(attribute), QByteArrayView(value.constData(), value.size()));
            EXPECT_EQ(object->stringValue(attribute).isNull(), value.isNull());
        }
        cards.push_back(object);
        expected.push_back(values);
    }
    ASSERT_TRUE(save(*context));
    // Numbers read after the save, to compare after reopening.
    std::vector<std::pair<qint32, qint64>> numbers;
    for (ManagedObject* card : cards)
        numbers.emplace_back(card->int32Value(1), card->int64Value(3));

    context = reopen(context, model);
    ASSERT_TRUE(context);
    const auto reopened = context->fetch("Card");
    ASSERT_EQ(reopened.size(), cards.size());
    for (size_t card = 0; card < reopened.size(); ++card) {
        SCOPED_TRACE(card);
        for (const auto& [attribute, value] : expected[card]) {
            // The transient text stays in memory only.
            const QByteArray stored = attribute == 6 ? QByteArray() : value;
            EXPECT_EQ(reopened[card]->isAbsent(attribute), stored.isNull());
            EXPECT_EQ(
                reopened[card]->value(attribute), stored.isNull() ? QVariant() : QVariant(QString::fromUtf8(stored)));
        }
        EXPECT_EQ(reopened[card]->int32Value(1), numbers[card].first);
        EXPECT_EQ(reopened[card]->int64Value(3), numbers[card].second);
        // Never set: flag and ratio keep their defaults through every change of the other values.
        EXPECT_FALSE(reopened[card]->boolValue(5));
        EXPECT_EQ(reopened[card]->floatValue(7), 0.0f);
    }
    // Typed accessors check the attribute's type: 0 is a string and 1 an Int32.
    EXPECT_THROW(reopened[0]->int32Value(0), std::invalid_argument);
    EXPECT_THROW(reopened[0]->setUtf8Value(1, "x"), std::invalid_argument);
}

} // namespace
