#pragma once

#include <QImage>

#include <chrono>
#include <cstddef>
#include <mutex>
#include <vector>

namespace platform
{

// The memory of page images, kept when an image is dropped so that the next image of the same size is
// written into memory already touched. The first touch of memory costs a page fault for every 4 KiB, which
// on some machines costs as much as rendering the page; reused memory costs nothing. One pool serves every
// render service of the process, so that a book opened right after another one closed draws into the
// memory the first one left; what it keeps goes back to the system when told, or once it has been idle.
//
// Thread-safe; an image made by the pool may be dropped on any thread.
class PageImagePool
{
public:
    static PageImagePool& shared();

    // A copy of the image in memory of the pool: memory an image of the same byte size left when there is
    // some. A null image stays null.
    QImage copy(const QImage& image);

    // Bytes kept for reuse, and in how many buffers.
    qint64 keptBytes() const;
    int keptCount() const;
    // Gives every kept buffer back to the system now.
    void release();
    // Gives every kept buffer back once that long has passed without a buffer taken or dropped. Called on the
    // application's thread; the release runs from its event loop, or at once when the application has ended.
    void releaseWhenIdle(std::chrono::milliseconds idle);

    // A buffer dropped while the pool keeps this much goes back to the system at once: the most one view's
    // page images hold beside those in view.
    static constexpr qint64 keptCap = 64LL * 1024 * 1024;

private:
    struct Buffer {
        uchar* data = nullptr;
        size_t bytes = 0;
    };

    PageImagePool() = default;
    Buffer take(size_t bytes);
    void keep(Buffer buffer);
    static void giveBack(void* record);
    static Buffer map(size_t bytes);
    static void unmap(Buffer buffer);
    void releaseIfIdle(std::chrono::milliseconds idle);

    mutable std::mutex m_mutex;
    // Oldest first.
    std::vector<Buffer> m_kept;
    qint64 m_keptBytes = 0;
    std::chrono::steady_clock::time_point m_lastUse;
    bool m_releaseScheduled = false;
};

} // namespace platform
