#pragma once

#include <QRectF>
#include <QVarLengthArray>

#include <cstddef>
#include <iterator>

// The boxes of a read-aloud element, page space, in the single precision that box strings are read in. The
// first two are held in place, as most elements have no more: a block of their own for each element would
// take more memory than the rest of its record, and an index holds some hundred thousand elements.
class PdfContentBoxes
{
    struct Box {
        float x;
        float y;
        float width;
        float height;
        bool operator==(const Box&) const = default;
    };

public:
    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = QRectF;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = QRectF;

        const_iterator() = default;
        explicit const_iterator(const Box* box)
            : m_box(box)
        {
        }
        QRectF operator*() const { return QRectF(m_box->x, m_box->y, m_box->width, m_box->height); }
        const_iterator& operator++()
        {
            ++m_box;
            return *this;
        }
        const_iterator operator++(int)
        {
            const const_iterator before = *this;
            ++m_box;
            return before;
        }
        bool operator==(const const_iterator&) const = default;

    private:
        const Box* m_box = nullptr;
    };

    void reserve(size_t count) { m_boxes.reserve(qsizetype(count)); }
    // A rectangle of greater precision is held rounded to single precision.
    void push_back(const QRectF& box)
    {
        m_boxes.append({ float(box.x()), float(box.y()), float(box.width()), float(box.height()) });
    }
    void clear() { m_boxes.clear(); }

    size_t size() const { return size_t(m_boxes.size()); }
    bool empty() const { return m_boxes.isEmpty(); }
    QRectF operator[](size_t at) const { return *const_iterator(m_boxes.constData() + at); }
    const_iterator begin() const { return const_iterator(m_boxes.constData()); }
    const_iterator end() const { return const_iterator(m_boxes.constData() + m_boxes.size()); }

    bool operator==(const PdfContentBoxes& other) const { return m_boxes == other.m_boxes; }

private:
    QVarLengthArray<Box, 2> m_boxes;
};
