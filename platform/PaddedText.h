#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <string_view>

class QIODevice;

namespace platform
{

// A run of bytes of a device, followed by bytes that a parser reading ahead in blocks may read. From a file
// the run is mapped, so that it is read from the system's file cache as it stands instead of being copied
// into fresh memory, whose first touch costs more than the copy; from any other device it is read.
class PaddedText
{
public:
    PaddedText(QIODevice& device, qint64 offset, qint64 length, size_t padding);
    ~PaddedText();
    PaddedText(const PaddedText&) = delete;
    PaddedText& operator=(const PaddedText&) = delete;

    // False when the bytes could not be read.
    bool isReadable() const { return m_readable > 0; }
    std::string_view text() const { return m_text; }
    // How many bytes from the start of the text may be read: its length and at least the padding.
    size_t readable() const { return m_readable; }
    // The whole pages of the text before the offset are given back to the system, as a reader that has
    // passed them has no more need of them: a mapped run reads them from the file again should they be read
    // after all; a run read from another device keeps them.
    void release(size_t offset);

private:
    bool map(QIODevice& device, qint64 offset, qint64 length, size_t padding);

    std::string_view m_text;
    size_t m_readable = 0;
    void* m_mapping = nullptr;
    size_t m_mappingLength = 0;
    QByteArray m_read;
};

} // namespace platform
