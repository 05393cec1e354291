#pragma once

#include <QRectF>

#include <cstdint>
#include <string>
#include <vector>

namespace platform
{

struct PdfTextWord;

// One page's text as a search reads it, kept small enough for every page of a long book to stay in memory:
// the folded text in reading order (one byte a character when the page's folded text is Latin-1) with
// what lies between the words (PdfTextFolding), and where each character lies: each line's extent across
// its direction, each word's extent along it and each character's end within its word, as fractions of
// the page's text area.
//
// A match compares the folded query with the folded text. A run of white space in the query matches any
// run of spaces and line breaks; a line break after a hyphen or a soft hyphen may join the word's two
// parts, and the hyphen before it may be left out; words that touch join. A match stays within the page.
class PdfPageText
{
public:
    PdfPageText() = default;
    // The page's words in reading order, as the engine reads them.
    explicit PdfPageText(const std::vector<PdfTextWord>& words);

    // Every occurrence of a folded query (PdfTextFolding::query), in reading order and not overlapping,
    // each as its parts: one rectangle in page space for each line it covers.
    std::vector<std::vector<QRectF>> find(const std::u16string& query) const;

    // What the page's text takes in memory.
    size_t memoryBytes() const;

private:
    // The direction in which a line reads, in page space: x growing, y falling, x falling, y growing.
    enum Direction : std::uint8_t { Right, Down, Left, Up };
    struct Line {
        // Its extent across the direction of reading.
        std::uint16_t from = 0;
        std::uint16_t to = 0;
        Direction direction = Right;
    };
    template <typename Char>
    std::vector<std::vector<QRectF>> find(
        const std::basic_string<Char>& text, const std::basic_string<Char>& query) const;
    double coordinate(std::uint16_t value, bool onYAxis) const;

    // One of the two holds the text.
    std::string m_latin1;
    std::u16string m_wide;
    // For each unit of the text: where its character ends along its word, 0 to 255; 0 between words.
    std::vector<std::uint8_t> m_ends;
    // For each word: where it starts and where it ends in its line's direction.
    std::vector<std::uint16_t> m_words;
    std::vector<Line> m_lines;
    // The area that the coordinates divide: the union of the characters' boxes, page space.
    float m_left = 0;
    float m_bottom = 0;
    float m_width = 0;
    float m_height = 0;
};

} // namespace platform
