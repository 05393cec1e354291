/*
 * Keeps an object's values in one malloc'd block whose shape ValueLayout::make works out once per
 * entity: a 64-bit absent word, the to-one target pointers, the fixed-size values, one 32-bit
 * length per text, then the texts back to back. Every ValueRecord call takes that layout, because
 * the record stores no offsets of its own. Each text's place is the fixed size plus the lengths of
 * the texts before it, so changing one text's length shifts the texts after it and resizes the
 * block with realloc.
 */
#include "platform/store/ValueRecord.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace platform
{

namespace
{

    // The size class doubles as the index into make's count and next arrays; 0 marks a text, which
    // has no fixed slot.
    quint32 fixedSizeOf(AttributeType type)
    {
        switch (type) {
        case AttributeType::Int32:
        case AttributeType::Float:
            return 4;
        case AttributeType::Int64:
            return 8;
        case AttributeType::Bool:
            return 1;
        case AttributeType::String:
            break;
        }
        return 0;
    }

    // If realloc fails it leaves the old block intact, and the throw comes before the caller's
    // assignment, so the record keeps its old bytes.
    char* reallocated(char* data, size_t size)
    {
        auto* grown = static_cast<char*>(std::realloc(data, size));
        if (!grown)
            throw std::bad_alloc();
        return grown;
    }

} // namespace

bool ValueLayout::make(const EntityDescription& entity, bool hasToOne, ValueLayout* layout)
{
    if (entity.attributes.size() > 64)
        return false;
    ValueLayout result;
    result.targetCount = hasToOne ? quint32(entity.relationships.size()) : 0;
    // Eight-byte values first, then four-byte ones, then flags, so that every value sits at a multiple
    // of its size.
    quint32 count[9] = {};
    for (const AttributeDescription& attribute : entity.attributes)
        ++count[fixedSizeOf(attribute.type)];
    quint32 next[9] = {};
    // Eight-byte values start after the flags word and the target pointers. Example: two Int64,
    // one Int32, one Float, one Bool, two Strings and two targets of 8-byte pointers give next[8]
    // = 24, next[4] = 40, next[1] = 48 and end = 49.
    next[8] = quint32(sizeof(quint64) + result.targetCount * sizeof(void*));
    next[4] = next[8] + 8 * count[8];
    next[1] = next[4] + 4 * count[4];
    const quint32 end = next[1] + count[1];
    for (const AttributeDescription& attribute : entity.attributes) {
        const quint32 size = fixedSizeOf(attribute.type);
        if (size == 0) {
            // A text's position counts texts only, 0, 1, ... in attribute order; textLength and
            // textOffset index by it.
            result.attributes.push_back({ attribute.type, result.textCount++ });
        } else {
            result.attributes.push_back({ attribute.type, next[size] });
            next[size] += size;
        }
    }
    // The text lengths are four-byte words.
    result.fixedSize = (end + 3) / 4 * 4 + result.textCount * quint32(sizeof(quint32));
    *layout = std::move(result);
    return true;
}

ValueRecord::~ValueRecord()
{
    std::free(m_data);
}

void ValueRecord::allocate(const ValueLayout& layout, size_t textBytes)
{
    std::free(m_data);
    m_data = nullptr;
    m_data = reallocated(nullptr, std::max<size_t>(layout.fixedSize + textBytes, 1));
    // Zeroing only the fixed part sets every target, fixed value and text length to zero bytes;
    // the text room stays unset for appendText to fill.
    std::memset(m_data, 0, layout.fixedSize);
    // The low n bits mark all n attributes absent, e.g. 0b111 for three. At 64 the shift would be
    // undefined, so the full word is used instead.
    const quint64 allAbsent
        = layout.attributes.size() == 64 ? ~quint64(0) : (quint64(1) << layout.attributes.size()) - 1;
    std::memcpy(m_data, &allAbsent, sizeof allAbsent);
}

void ValueRecord::setAbsent(int attribute, bool absent)
{
    quint64 value = flags();
    const quint64 bit = quint64(1) << attribute;
    value = absent ? value | bit : value & ~bit;
    std::memcpy(m_data, &value, sizeof value);
}

quint32 ValueRecord::textLength(const ValueLayout& layout, quint32 text) const
{
    quint32 length;
    // Lengths sit at the end of the fixed part in text order: with two texts, text 0's length is
    // at fixedSize - 8 and text 1's at fixedSize - 4.
    std::memcpy(&length, m_data + layout.fixedSize - (layout.textCount - text) * sizeof(quint32), sizeof length);
    return length;
}

void ValueRecord::setTextLength(const ValueLayout& layout, quint32 text, quint32 length)
{
    std::memcpy(m_data + layout.fixedSize - (layout.textCount - text) * sizeof(quint32), &length, sizeof length);
}

size_t ValueRecord::textOffset(const ValueLayout& layout, quint32 text) const
{
    // A lookup reads one length per earlier text; textOffset(layout, textCount) gives the end of
    // the used bytes.
    size_t offset = layout.fixedSize;
    for (quint32 before = 0; before < text; ++before)
        offset += textLength(layout, before);
    return offset;
}

QByteArrayView ValueRecord::text(const ValueLayout& layout, int attribute) const
{
    const quint32 text = layout.attributes[size_t(attribute)].position;
    return QByteArrayView(m_data + textOffset(layout, text), textLength(layout, text));
}

void ValueRecord::setText(const ValueLayout& layout, int attribute, QByteArrayView utf8)
{
    const quint32 text = layout.attributes[size_t(attribute)].position;
    const size_t offset = textOffset(layout, text);
    const size_t oldLength = textLength(layout, text);
    const size_t newLength = size_t(utf8.size());
    const size_t end = textOffset(layout, layout.textCount);
    // The tail is the bytes of the later texts, which shift whenever this text changes length.
    const size_t tail = end - offset - oldLength;
    if (newLength > oldLength) {
        // Bytes that lie in this very record would move with it: they are copied first.
        const bool inside = utf8.data() >= m_data && utf8.data() < m_data + end;
        const QByteArray copy = inside ? utf8.toByteArray() : QByteArray();
        const char* source = inside ? copy.constData() : utf8.data();
        // The block grows first, then the tail moves right, then the new bytes go in; the tail
        // must move before the copy overwrites it.
        m_data = reallocated(m_data, end - oldLength + newLength);
        std::memmove(m_data + offset + newLength, m_data + offset + oldLength, tail);
        std::memcpy(m_data + offset, source, newLength);
    } else {
        // memmove, as the source may lie in this record. When shrinking, the tail moves left
        // before the block is cut down: replacing "abcde" with "ab" moves the tail 3 bytes left,
        // then frees 3.
        if (newLength > 0)
            std::memmove(m_data + offset, utf8.data(), newLength);
        std::memmove(m_data + offset + newLength, m_data + offset + oldLength, tail);
        if (newLength < oldLength)
            m_data = reallocated(m_data, end - oldLength + newLength);
    }
    setTextLength(layout, text, quint32(newLength));
}

void ValueRecord::appendText(const ValueLayout& layout, int attribute, QByteArrayView utf8)
{
    const quint32 text = layout.attributes[size_t(attribute)].position;
    if (!utf8.isEmpty())
        std::memcpy(m_data + textOffset(layout, text), utf8.data(), size_t(utf8.size()));
    setTextLength(layout, text, quint32(utf8.size()));
}

} // namespace platform
