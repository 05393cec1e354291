#include "platform/pdf/PageImagePool.h"

#include <QCoreApplication>
#include <QTimer>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace platform
{

namespace
{

    // Memory mapped at this boundary can be backed by transparent huge pages where the system offers them only
    // on request: one fault, and one zeroing the kernel does in bulk, for 512 pages of 4 KiB.
    constexpr size_t hugePageBytes = size_t(2) << 20;

    size_t roundUp(size_t bytes, size_t unit)
    {
        return (bytes + unit - 1) / unit * unit;
    }

    size_t mappedLength(size_t bytes)
    {
        return roundUp(bytes, size_t(sysconf(_SC_PAGESIZE)));
    }

} // namespace

PageImagePool& PageImagePool::shared()
{
    // Never destroyed: an image it made may be dropped while the process ends.
    static PageImagePool* const pool = new PageImagePool;
    return *pool;
}

QImage PageImagePool::copy(const QImage& image)
{
    if (image.isNull())
        return image;
    const size_t bytes = size_t(image.sizeInBytes());
    const Buffer buffer = take(bytes);
    if (!buffer.data)
        return image;
    std::memcpy(buffer.data, image.constBits(), bytes);
    return QImage(
        buffer.data, image.width(), image.height(), image.bytesPerLine(), image.format(), giveBack, new Buffer(buffer));
}

qint64 PageImagePool::keptBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_keptBytes;
}

int PageImagePool::keptCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_kept.size());
}

PageImagePool::Buffer PageImagePool::take(size_t bytes)
{
    {
        std::lock_guard lock(m_mutex);
        m_lastUse = std::chrono::steady_clock::now();
        // The one kept last: the likeliest to be in the processor's caches still.
        for (auto kept = m_kept.rbegin(); kept != m_kept.rend(); ++kept) {
            if (kept->bytes == bytes) {
                const Buffer buffer = *kept;
                m_kept.erase(std::next(kept).base());
                m_keptBytes -= qint64(bytes);
                return buffer;
            }
        }
    }
    return map(bytes);
}

void PageImagePool::keep(Buffer buffer)
{
    std::vector<Buffer> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_lastUse = std::chrono::steady_clock::now();
        m_kept.push_back(buffer);
        m_keptBytes += qint64(buffer.bytes);
        while (m_keptBytes > keptCap) {
            dropped.push_back(m_kept.front());
            m_keptBytes -= qint64(m_kept.front().bytes);
            m_kept.erase(m_kept.begin());
        }
    }
    for (const Buffer& gone : dropped)
        unmap(gone);
}

void PageImagePool::giveBack(void* record)
{
    const auto* buffer = static_cast<Buffer*>(record);
    shared().keep(*buffer);
    delete buffer;
}

void PageImagePool::release()
{
    std::vector<Buffer> kept;
    {
        std::lock_guard lock(m_mutex);
        kept.swap(m_kept);
        m_keptBytes = 0;
    }
    for (const Buffer& buffer : kept)
        unmap(buffer);
}

void PageImagePool::releaseWhenIdle(std::chrono::milliseconds idle)
{
    // With no event loop left to wait in (the application has ended), nothing is waited for.
    if (!QCoreApplication::instance()) {
        release();
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_releaseScheduled)
            return;
        m_releaseScheduled = true;
    }
    QTimer::singleShot(idle, QCoreApplication::instance(), [this, idle] { releaseIfIdle(idle); });
}

void PageImagePool::releaseIfIdle(std::chrono::milliseconds idle)
{
    std::chrono::steady_clock::duration remaining {};
    {
        std::lock_guard lock(m_mutex);
        const auto since = std::chrono::steady_clock::now() - m_lastUse;
        if (since < idle)
            remaining = idle - since;
        else
            m_releaseScheduled = false;
    }
    if (remaining.count() > 0) {
        QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(remaining), QCoreApplication::instance(),
            [this, idle] { releaseIfIdle(idle); });
        return;
    }
    release();
}

PageImagePool::Buffer PageImagePool::map(size_t bytes)
{
    const size_t length = mappedLength(bytes);
    const size_t span = length < hugePageBytes ? length : length + hugePageBytes;
    void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return {};
    auto* start = static_cast<uchar*>(mapped);
    if (span == length)
        return { start, bytes };
    // Only the huge page boundary and the length are kept of the larger mapping.
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    uchar* aligned = start + (roundUp(address, hugePageBytes) - address);
    if (aligned > start)
        munmap(start, size_t(aligned - start));
    uchar* end = aligned + length;
    if (start + span > end)
        munmap(end, size_t(start + span - end));
    madvise(aligned, length, MADV_HUGEPAGE);
    return { aligned, bytes };
}

void PageImagePool::unmap(Buffer buffer)
{
    munmap(buffer.data, mappedLength(buffer.bytes));
}

} // namespace platform
