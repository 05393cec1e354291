#pragma once

#include <QString>

namespace platform {
class ManagedObject;
class ObjectContext;
}

// What an entity offers that can start with all its strings empty rather than absent.
class EntityDescriptionWithEmptyStrings {
public:
    virtual ~EntityDescriptionWithEmptyStrings() = default;
    virtual void fillWithEmptyStrings() = 0;
};

// Inserts a new row of the entity and sets every string attribute of it to the empty text.
// Nothing is saved.
platform::ManagedObject* insertNewObjectWithEmptyStringsForEntityForName(const QString& entityName,
                                                                         platform::ObjectContext* context);

template <typename T>
T* insertNewObjectWithEmptyStrings(platform::ObjectContext* context)
{
    return static_cast<T*>(insertNewObjectWithEmptyStringsForEntityForName(T::entityName, context));
}
