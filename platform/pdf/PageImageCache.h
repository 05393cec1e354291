#pragma once

#include <QImage>

#include <list>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace platform
{

// Rendered page images, least recently used first out once their bytes pass the capacity, except those of
// the pages wanted now. An image is kept under its page and its pixels per point: the view's scale times the
// screen's pixel ratio, which is all that decides what a rendering looks like.
class PageImageCache
{
public:
    explicit PageImageCache(qint64 capacityBytes);

    void insert(int page, double pixelsPerPoint, const QImage& image);
    // The image of the page at exactly that resolution; null when there is none.
    QImage exact(int page, double pixelsPerPoint);
    // Of the page's images at other resolutions, the closest to that one; null when there is none.
    QImage closest(int page, double pixelsPerPoint);
    bool contains(int page, double pixelsPerPoint) const;
    // From now on the cache holds that much, and the images of the pages at the resolutions wanted whatever they
    // take. Images past the capacity go as new ones come in, so that one painted in place of a sharper image
    // stays until that image arrives, or when the cache shrinks.
    void setCapacity(qint64 bytes, const std::vector<std::pair<int, double>>& wanted);
    // Drops the least recently used images but the wanted ones until the cache holds no more than its capacity.
    void shrink();

    qint64 bytes() const { return m_bytes; }
    qint64 capacity() const { return m_capacity; }
    int count() const { return int(m_entries.size()); }

    static qint64 imageBytes(const QImage& image) { return image.sizeInBytes(); }

private:
    using Key = std::pair<int, int>;
    struct Entry {
        Key key;
        QImage image;
    };
    static Key keyFor(int page, double pixelsPerPoint);
    void touch(std::list<Entry>::iterator entry);
    void dropLeastRecentlyUsed(bool keepNewest);

    qint64 m_capacity;
    std::set<Key> m_wanted;
    qint64 m_bytes = 0;
    // Most recently used at the front.
    std::list<Entry> m_entries;
    std::map<Key, std::list<Entry>::iterator> m_index;
};

} // namespace platform
