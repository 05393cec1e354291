#pragma once

#include "platform/ManagedObject.h"
#include "platform/ObjectModel.h"

#include <QString>
#include <QVariant>

// Typed reads and writes of a row's attributes. A string attribute that was never set reads as a
// null QString; a set one, even an empty one, reads as a non-null QString, so callers can tell
// absent text from empty text.
namespace entity_values {

inline QString string(const platform::ManagedObject& object, int attribute)
{
    const QVariant value = object.value(attribute);
    if (!value.isValid())
        return QString();
    QString text = value.toString();
    return text.isNull() ? QStringLiteral("") : text;
}

inline void setString(platform::ManagedObject& object, int attribute, const QString& text)
{
    object.setValue(attribute, text.isNull() ? QVariant() : QVariant(text));
}

inline qint32 int32(const platform::ManagedObject& object, int attribute)
{
    return object.value(attribute).toInt();
}

inline qint64 int64(const platform::ManagedObject& object, int attribute)
{
    return object.value(attribute).toLongLong();
}

inline float real(const platform::ManagedObject& object, int attribute)
{
    return object.value(attribute).toFloat();
}

inline bool flag(const platform::ManagedObject& object, int attribute)
{
    return object.value(attribute).toBool();
}

} // namespace entity_values
