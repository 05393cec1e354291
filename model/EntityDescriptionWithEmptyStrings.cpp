/*
 * Inserts a row through the context and, when the created object implements the empty-string
 * interface, sets its strings so they read as empty text rather than absent.
 */
#include "model/EntityDescriptionWithEmptyStrings.h"

#include "platform/store/ManagedObject.h"
#include "platform/store/ObjectContext.h"

platform::ManagedObject* insertNewObjectWithEmptyStringsForEntityForName(const QString& entityName,
                                                                         platform::ObjectContext* context)
{
    auto* object = context->insertNewObject(entityName);
    if (auto* fillable = dynamic_cast<EntityDescriptionWithEmptyStrings*>(object))
        fillable->fillWithEmptyStrings();
    return object;
}
