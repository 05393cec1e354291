#pragma once

#include "platform/store/ManagedObject.h"
#include "platform/store/ObjectModel.h"

#include <QString>

// Typed reads and writes of a row's attributes. A string attribute that was never set reads as a
// null QString; a set one, even an empty one, reads as a non-null QString, so callers can tell
// absent text from empty text.
namespace entity_values {

inline QString string(const platform::ManagedObject& object, int attribute)
{
    return object.stringValue(attribute);
}

inline void setString(platform::ManagedObject& object, int attribute, const QString& text)
{
    object.setStringValue(attribute, text);
}

inline qint32 int32(const platform::ManagedObject& object, int attribute)
{
    return object.int32Value(attribute);
}

inline qint64 int64(const platform::ManagedObject& object, int attribute)
{
    return object.int64Value(attribute);
}

inline float real(const platform::ManagedObject& object, int attribute)
{
    return object.floatValue(attribute);
}

inline bool flag(const platform::ManagedObject& object, int attribute)
{
    return object.boolValue(attribute);
}

} // namespace entity_values
