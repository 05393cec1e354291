#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace platform
{

class ManagedObject;

// The description of what an object store holds, written in code by the application's model.
//
// How it maps to the file: each entity is a table named after the entity, with an integer primary key
// "_pk" (the object's objectID) and one column per stored attribute and per to-one relationship, named
// after it. A to-one column holds the target's "_pk"; a to-many relationship has no column, it is the
// inverse of a to-one. Migrations are written against these names.

enum class AttributeType { Int32, Int64, Float, Bool, String };

struct AttributeDescription {
    QString name;
    AttributeType type;
    // Kept in memory only, never a column: for values that must not reach the file.
    bool transient = false;
};

enum class DeleteRule { Nullify, Cascade };

struct RelationshipDescription {
    QString name;
    QString destination;
    QString inverse;
    bool toMany;
    DeleteRule deleteRule = DeleteRule::Nullify;
};

struct EntityDescription {
    QString name;
    std::vector<AttributeDescription> attributes;
    std::vector<RelationshipDescription> relationships;
    // Makes the model's subclass for a row; when empty, rows are plain ManagedObjects.
    std::function<std::unique_ptr<ManagedObject>()> factory;
};

// SQL that brings a file from version toVersion - 1 to toVersion.
struct Migration {
    int toVersion;
    QStringList statements;
};

struct ObjectModel {
    QString name;
    int version;
    std::vector<EntityDescription> entities;
    std::vector<Migration> migrations;
};

} // namespace platform
