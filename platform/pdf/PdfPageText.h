#pragma once

#include <QRectF>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform
{

struct PdfTextWord;

// One page's text as a search reads it, kept small enough for every page of a long book to stay in memory,
// in one piece of memory that its owner hands out: the folded text in reading order (one byte a character
// when the page's folded text is Latin-1) with what lies between the words (PdfTextFolding), and where each
// character lies: each line's extent across its direction, each word's extent along it and each
// character's end within its word, as fractions of the page's text area. A page's text never changes, so
// that any thread may read it.
//
// A match compares the folded query with the folded text. A run of white space in the query matches any
// run of spaces and line breaks; a line break after a hyphen or a soft hyphen may join the word's two
// parts, and the hyphen before it may be left out; words that touch join. A match stays within the page.
class PdfPageText
{
public:
    // Hands out that many bytes, aligned for any number, that outlive the page's text.
    using Allocate = std::function<std::byte*(size_t bytes)>;

    // The page's words in reading order, as the engine reads them, laid out in memory the allocator gives.
    PdfPageText(const std::vector<PdfTextWord>& words, const Allocate& allocate);

    // Every occurrence of a folded query (PdfTextFolding::query), in reading order and not overlapping,
    // each as its parts: one rectangle in page space for each line it covers.
    std::vector<std::vector<QRectF>> find(const std::u16string& query) const;

private:
    struct Builder;
    // The direction in which a line reads, in page space: x growing, y falling, x falling, y growing.
    enum Direction : std::uint8_t { Right, Down, Left, Up };
    struct Line {
        // Where it starts in the text, and its first word.
        std::uint32_t start = 0;
        std::uint32_t firstWord = 0;
        // Its extent across the direction of reading.
        std::uint16_t from = 0;
        std::uint16_t to = 0;
        Direction direction = Right;
    };
    template <typename Char>
    std::vector<std::vector<QRectF>> find(std::basic_string_view<Char> text, std::basic_string_view<Char> query) const;
    double coordinate(std::uint16_t value, bool onYAxis) const;
    // What the page's text takes of the allocator's memory.
    size_t dataBytes() const;
    const Line* lines() const { return reinterpret_cast<const Line*>(m_data); }
    // For each word: where it starts and where it ends in its line's direction.
    const std::uint16_t* words() const
    {
        return reinterpret_cast<const std::uint16_t*>(m_data + m_lineCount * sizeof(Line));
    }
    const std::byte* text() const
    {
        return m_data + m_lineCount * sizeof(Line) + m_wordCount * 2 * sizeof(std::uint16_t);
    }
    // For each unit of the text: where its character ends along its word, 0 to 255; 0 between words.
    const std::uint8_t* ends() const
    {
        return reinterpret_cast<const std::uint8_t*>(text() + m_length * (m_wide ? sizeof(char16_t) : 1));
    }

    // The lines, the words, the text (one byte a unit when it is all Latin-1), the ends: each aligned for
    // its numbers when the first is.
    const std::byte* m_data = nullptr;
    std::uint32_t m_lineCount = 0;
    std::uint32_t m_wordCount = 0;
    std::uint32_t m_length = 0;
    bool m_wide = false;
    // The area that the coordinates divide: the union of the words' boxes, page space.
    float m_left = 0;
    float m_bottom = 0;
    float m_width = 0;
    float m_height = 0;
};

} // namespace platform
