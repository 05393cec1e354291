#include "viewer/SoundpackageIndexBudget.h"

#include "viewer/SoundpackageReader.h"

namespace
{

// What a byte of the text takes at the peak of the read: the byte itself and the parser's index of a token.
constexpr qint64 peakBytesPerTextByte = 5;
constexpr qint64 indexBytesPerToken = 4;
// Made before much of the text is read: the first records, the texts of a small index.
constexpr qint64 allowance = qint64(1) << 20;

} // namespace

SoundpackageIndexBudget::SoundpackageIndexBudget(std::string_view text)
    : m_reservable(SoundpackageReader::recordBudget(qint64(text.size())))
    , m_start(text.data())
    , m_reached(text.data())
{
}

bool SoundpackageIndexBudget::reserve(qint64 bytes)
{
    m_reservable -= bytes;
    return m_reservable >= 0;
}

bool SoundpackageIndexBudget::take(qint64 bytes)
{
    m_taken += bytes;
    return m_taken <= peakBytesPerTextByte * (m_reached - m_start) - indexBytesPerToken * m_tokens + allowance;
}
