#pragma once

#include "platform/store/ObjectModel.h"

#include <QByteArrayView>

#include <cstring>
#include <vector>

namespace platform
{

class ManagedObject;

// Where the values of one entity's objects sit in their records.
struct ValueLayout {
    struct Attribute {
        AttributeType type;
        // A fixed-size value's byte offset in the record; a text's position among the entity's texts.
        quint32 position;
    };
    std::vector<Attribute> attributes;
    // A target for every relationship of an entity that has a to-one relationship; none otherwise.
    quint32 targetCount = 0;
    quint32 textCount = 0;
    // Absent flags, targets, fixed-size values and text lengths; the texts follow.
    quint32 fixedSize = 0;

    // Lays out an entity; false when it has more than 64 attributes, which one word of absent flags
    // cannot hold.
    static bool make(const EntityDescription& entity, bool hasToOne, ValueLayout* layout);
};

// The attribute values and to-one targets of one object in one allocation, so that a store of a few
// hundred thousand rows stays small and quick to load: a word of absent flags, the to-one targets, the
// fixed-size values, the length of each text, then the texts one after another as UTF-8, the form in
// which they arrive from the file and the service and go back to the file.
//
// The record knows nothing of its layout; every call takes the entity's layout.
class ValueRecord
{
public:
    ValueRecord() = default;
    ~ValueRecord();
    ValueRecord(const ValueRecord&) = delete;
    ValueRecord& operator=(const ValueRecord&) = delete;

    // Every value absent, every text empty, every target none, and room for textBytes of texts that
    // appendText() fills.
    void allocate(const ValueLayout& layout, size_t textBytes);

    bool isAbsent(int attribute) const { return (flags() >> attribute) & 1; }
    void setAbsent(int attribute, bool absent);

    template <typename T> T fixed(const ValueLayout& layout, int attribute) const
    {
        T value;
        std::memcpy(&value, m_data + layout.attributes[size_t(attribute)].position, sizeof value);
        return value;
    }
    template <typename T> void setFixed(const ValueLayout& layout, int attribute, T value)
    {
        std::memcpy(m_data + layout.attributes[size_t(attribute)].position, &value, sizeof value);
    }

    // The bytes of a text; empty for an absent one.
    QByteArrayView text(const ValueLayout& layout, int attribute) const;
    // Replaces a text's bytes; the record grows or shrinks as needed.
    void setText(const ValueLayout& layout, int attribute, QByteArrayView utf8);
    // Writes a text into the room allocate() reserved, without moving anything: only right after
    // allocate(), for texts in attribute order.
    void appendText(const ValueLayout& layout, int attribute, QByteArrayView utf8);

    ManagedObject* target(int relationship) const
    {
        ManagedObject* object;
        std::memcpy(&object, m_data + targetOffset(relationship), sizeof object);
        return object;
    }
    void setTarget(int relationship, ManagedObject* object)
    {
        std::memcpy(m_data + targetOffset(relationship), &object, sizeof object);
    }

private:
    static size_t targetOffset(int relationship) { return sizeof(quint64) + size_t(relationship) * sizeof(void*); }
    quint64 flags() const
    {
        quint64 value;
        std::memcpy(&value, m_data, sizeof value);
        return value;
    }
    quint32 textLength(const ValueLayout& layout, quint32 text) const;
    void setTextLength(const ValueLayout& layout, quint32 text, quint32 length);
    size_t textOffset(const ValueLayout& layout, quint32 text) const;

    char* m_data = nullptr;
};

} // namespace platform
