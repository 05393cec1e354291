#include "platform/PaddedText.h"

#include <QIODevice>

#include <algorithm>

#include <sys/mman.h>
#include <unistd.h>

namespace platform
{

PaddedText::PaddedText(QIODevice& device, qint64 offset, qint64 length, size_t padding)
{
    if (offset < 0 || length <= 0 || !device.seek(offset))
        return;
    const size_t pageSize = size_t(sysconf(_SC_PAGESIZE));
    const size_t reserved = (size_t(length) + padding + pageSize - 1) / pageSize * pageSize;
    // Pages of their own rather than the allocator's, so that those the reader has passed can go back to the
    // system; taken in one step, which costs less than a fault for each page as the read first touches it.
    void* memory = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (memory == MAP_FAILED)
        return;
    m_memory = memory;
    m_memoryLength = reserved;
    // A file cut short since its size was taken reads short.
    if (device.read(static_cast<char*>(memory), length) != length)
        return;
    m_text = std::string_view(static_cast<const char*>(memory), size_t(length));
    m_readable = reserved;
}

PaddedText::~PaddedText()
{
    if (m_memory)
        munmap(m_memory, m_memoryLength);
}

void PaddedText::release(size_t offset)
{
    const size_t pageSize = size_t(sysconf(_SC_PAGESIZE));
    const size_t end = std::min(offset, m_text.size()) / pageSize * pageSize;
    if (end <= m_released)
        return;
    madvise(static_cast<char*>(m_memory) + m_released, end - m_released, MADV_DONTNEED);
    m_released = end;
}

} // namespace platform
