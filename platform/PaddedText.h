#pragma once

#include <QtGlobal>

#include <string_view>

class QIODevice;

namespace platform
{

// A run of bytes of a device read into memory of its own, followed by bytes that a parser reading ahead in
// blocks may read. The bytes are copied rather than mapped from a file: a mapped file that is cut short or
// fails a read under the reader ends the process with SIGBUS, where a read fails.
class PaddedText
{
public:
    PaddedText(QIODevice& device, qint64 offset, qint64 length, size_t padding);
    ~PaddedText();
    PaddedText(const PaddedText&) = delete;
    PaddedText& operator=(const PaddedText&) = delete;

    // False when the bytes could not be read in full.
    bool isReadable() const { return m_readable > 0; }
    std::string_view text() const { return m_text; }
    // How many bytes from the start of the text may be read: its length and at least the padding.
    size_t readable() const { return m_readable; }
    // The whole pages of memory before the offset into the text go back to the system, as a reader that has
    // passed them has no more need of them: from then on those bytes read as zeros.
    void release(size_t offset);

private:
    std::string_view m_text;
    size_t m_readable = 0;
    void* m_memory = nullptr;
    size_t m_memoryLength = 0;
    // The bytes from the start that have gone back to the system.
    size_t m_released = 0;
};

} // namespace platform
