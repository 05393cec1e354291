#include "platform/PaddedText.h"

#include <QFileDevice>

#include <algorithm>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{

PaddedText::PaddedText(QIODevice& device, qint64 offset, qint64 length, size_t padding)
{
    if (map(device, offset, length, padding))
        return;
    m_read.reserve(length + qsizetype(padding));
    m_read.resize(length);
    if (!device.seek(offset) || device.read(m_read.data(), length) != length) {
        m_read = QByteArray();
        return;
    }
    m_text = std::string_view(m_read.constData(), size_t(length));
    m_readable = size_t(m_read.capacity());
}

PaddedText::~PaddedText()
{
    if (m_mapping)
        munmap(m_mapping, m_mappingLength);
}

void PaddedText::release(size_t offset)
{
    if (!m_mapping)
        return;
    const size_t pageSize = size_t(sysconf(_SC_PAGESIZE));
    auto* start = static_cast<char*>(m_mapping);
    const size_t end = size_t(m_text.data() + std::min(offset, m_text.size()) - start) / pageSize * pageSize;
    // From the start each time: a page given back may have been read again since. The mapping is read only:
    // its pages hold nothing but what the file holds.
    if (end > 0)
        madvise(start, end, MADV_DONTNEED);
}

bool PaddedText::map(QIODevice& device, qint64 offset, qint64 length, size_t padding)
{
    auto* file = qobject_cast<QFileDevice*>(&device);
    const int descriptor = file ? file->handle() : -1;
    if (descriptor < 0 || offset < 0 || length <= 0)
        return false;
    const qint64 pageSize = sysconf(_SC_PAGESIZE);
    const qint64 start = offset / pageSize * pageSize;
    const size_t span = size_t(offset - start + length);
    // Past the end of a file only the rest of its last page can be read: the pages after it are anonymous
    // ones, which read as zeros.
    const size_t reserved = (span + padding + size_t(pageSize) - 1) / size_t(pageSize) * size_t(pageSize);
    void* region = mmap(nullptr, reserved, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED)
        return false;
    m_mapping = region;
    m_mappingLength = reserved;
    struct stat status {
    };
    // A file cut short since its size was taken would fault where it now ends.
    if (mmap(region, span, PROT_READ, MAP_PRIVATE | MAP_FIXED | MAP_POPULATE, descriptor, start) == MAP_FAILED
        || fstat(descriptor, &status) != 0 || status.st_size < offset + length) {
        munmap(m_mapping, m_mappingLength);
        m_mapping = nullptr;
        return false;
    }
    m_text = std::string_view(static_cast<const char*>(region) + (offset - start), size_t(length));
    m_readable = reserved - size_t(offset - start);
    return true;
}

} // namespace platform
