/*
 * Keeps rendered page images in a recency list whose front is the most recently inserted or read
 * entry, with a map from page and rounded resolution to each list node and a byte total checked
 * against a capacity. Inserting or shrinking drops images from the back while the total exceeds
 * the capacity, sparing keys that setCapacity named as wanted. exact and closest read an image and
 * move it to the front. setCapacity only records the limit and the wanted keys; the next insert or
 * shrink applies them.
 */
#include "platform/pdf/PageImageCache.h"

#include <climits>
#include <cmath>

namespace platform
{

namespace
{

    // Resolutions closer than this render the same pixels.
    constexpr double resolutionGrain = 1024.0;

} // namespace

PageImageCache::PageImageCache(qint64 capacityBytes)
    : m_capacity(capacityBytes)
{
}

PageImageCache::Key PageImageCache::keyFor(int page, double pixelsPerPoint)
{
    // Resolutions round to 1/1024 pixel per point: 1.5 and 1.5004 both give 1536, a single key.
    return { page, int(std::lround(pixelsPerPoint * resolutionGrain)) };
}

void PageImageCache::insert(int page, double pixelsPerPoint, const QImage& image)
{
    if (image.isNull())
        return;
    const Key key = keyFor(page, pixelsPerPoint);
    // A replaced image's bytes come off the total first, so no key appears twice in the list.
    if (const auto found = m_index.find(key); found != m_index.end()) {
        m_bytes -= imageBytes(found->second->image);
        m_entries.erase(found->second);
        m_index.erase(found);
    }
    m_entries.push_front({ key, image });
    m_index[key] = m_entries.begin();
    m_bytes += imageBytes(image);
    // The newest image stays even when it alone passes the capacity: it is the one about to be painted.
    dropLeastRecentlyUsed(true);
}

void PageImageCache::shrink()
{
    dropLeastRecentlyUsed(false);
}

void PageImageCache::dropLeastRecentlyUsed(bool keepNewest)
{
    // Walks from the oldest entry toward the front; erase returns the following node, which the
    // next decrement steps back over. Wanted entries are skipped even when the total stays above
    // the capacity.
    for (auto entry = m_entries.end(); m_bytes > m_capacity && entry != m_entries.begin();) {
        --entry;
        if (m_wanted.count(entry->key) || (keepNewest && entry == m_entries.begin()))
            continue;
        m_bytes -= imageBytes(entry->image);
        m_index.erase(entry->key);
        entry = m_entries.erase(entry);
    }
}

void PageImageCache::touch(std::list<Entry>::iterator entry)
{
    // splice relinks the node without copying the image, so the iterators held in m_index stay
    // valid.
    m_entries.splice(m_entries.begin(), m_entries, entry);
}

QImage PageImageCache::exact(int page, double pixelsPerPoint)
{
    const auto found = m_index.find(keyFor(page, pixelsPerPoint));
    if (found == m_index.end())
        return {};
    touch(found->second);
    return found->second->image;
}

QImage PageImageCache::closest(int page, double pixelsPerPoint)
{
    const int wanted = keyFor(page, pixelsPerPoint).second;
    auto best = m_index.end();
    // Keys order by page, then by resolution, so the scan starts at this page's lowest resolution
    // and stops at the next page. Cached 1024 and 2048 with 1536 wanted are equally far, and the
    // strict comparison keeps 1024.
    for (auto it = m_index.lower_bound({ page, INT_MIN }); it != m_index.end() && it->first.first == page; ++it) {
        if (best == m_index.end() || std::abs(it->first.second - wanted) < std::abs(best->first.second - wanted))
            best = it;
    }
    if (best == m_index.end())
        return {};
    touch(best->second);
    return best->second->image;
}

void PageImageCache::setCapacity(qint64 bytes, const std::vector<std::pair<int, double>>& wanted)
{
    m_capacity = bytes;
    // Nothing is dropped here.
    m_wanted.clear();
    for (const auto& [page, pixelsPerPoint] : wanted)
        m_wanted.insert(keyFor(page, pixelsPerPoint));
}

bool PageImageCache::contains(int page, double pixelsPerPoint) const
{
    // The entry is not touched, so its place in the recency order stays as it was.
    return m_index.count(keyFor(page, pixelsPerPoint)) > 0;
}

} // namespace platform
