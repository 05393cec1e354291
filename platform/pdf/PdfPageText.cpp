/*
 * Builds and searches a page's compact text. The constructor measures the union of the words'
 * boxes. The Builder then folds each word cluster by cluster into units, each with a box, and
 * groups the words into lines. Lines, word extents, text and unit ends are then copied into one
 * block from the allocator. Places are kept as 16-bit fractions of the union box, and unit ends as
 * 8-bit fractions of their word. A search first finds match ranges in the folded text, then walks
 * the text from each range's line, counting words and lines, to turn each range into one rectangle
 * per line.
 */
#include "platform/pdf/PdfPageText.h"

#include "platform/pdf/PdfTextFolding.h"
#include "platform/pdf/PdfTextWord.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace platform
{

namespace
{

    constexpr double steps = 65535.0;
    constexpr double endSteps = 255.0;

    using Folding = PdfTextFolding;

    // Maps value into steps of origin to origin + span, clamped to 0..65535: with origin 100 and
    // span 500, 350 gives lround(0.5 * 65535) = 32768. An empty or negative span gives 0.
    std::uint16_t quantised(double value, double origin, double span)
    {
        if (span <= 0)
            return 0;
        return std::uint16_t(std::clamp(std::lround((value - origin) / span * steps), 0L, long(steps)));
    }

    // Compares the centres of the word's first and last character boxes; the results 0 to 3 follow
    // Direction (Right, Down, Left, Up). A first centre at (10, 700) and a last at (10, 650) step
    // by (0, -50): y dominates and falls, so the result is 1.
    std::optional<int> directionOf(const PdfTextWord& word)
    {
        if (word.charBoxes.size() < 2)
            return std::nullopt;
        const QPointF step = word.charBoxes.back().center() - word.charBoxes.front().center();
        if (std::abs(step.x()) < 0.01 && std::abs(step.y()) < 0.01)
            return std::nullopt;
        if (std::abs(step.x()) >= std::abs(step.y()))
            return step.x() >= 0 ? 0 : 2;
        return step.y() < 0 ? 1 : 3;
    }

    // Where a unit starts and ends along a line of that direction, page space.
    std::pair<double, double> extentAlong(const QRectF& box, int part, int parts, int direction)
    {
        // Each slice is measured from the side where reading starts, so the pair can be
        // decreasing. For direction 1, a box with top() 100 and bottom() 120, part 1 of 2, gives
        // (110, 100).
        const double from = double(part) / parts;
        const double to = double(part + 1) / parts;
        switch (direction) {
        case 1:
            return { box.bottom() - box.height() * from, box.bottom() - box.height() * to };
        case 2:
            return { box.right() - box.width() * from, box.right() - box.width() * to };
        case 3:
            return { box.top() + box.height() * from, box.top() + box.height() * to };
        default:
            return { box.left() + box.width() * from, box.left() + box.width() * to };
        }
    }

    // The unit's box split evenly along the word when the engine gave no box per character.
    QRectF sliceOf(const QRectF& bounds, int at, int length, int count)
    {
        // Slices always run along x: count 4 over a width of 40 puts at 1, length 2 at left + 10
        // with width 20. The max keeps a word of no characters from dividing by zero.
        const double width = bounds.width() / std::max(1, count);
        return QRectF(bounds.left() + width * at, bounds.top(), width * length, bounds.height());
    }

    template <typename Char> char16_t unitOf(Char c)
    {
        // Going through the unsigned type keeps a char above 0x7F at its Latin-1 code, 0xE9 rather
        // than a sign-extended 0xFFE9.
        return char16_t(std::make_unsigned_t<Char>(c));
    }

    // Where the query matches the text from `start`, or npos.
    template <typename Char>
    size_t matchEnd(std::basic_string_view<Char> text, size_t start, std::basic_string_view<Char> query)
    {
        // q moves only on query units, so text units that merely join words are passed over for
        // free. Text "fjel-", a hyphen break, then "let" matches the query "fjellet": after "fjel"
        // the hyphen and the break are skipped together.
        size_t at = start;
        for (size_t q = 0; q < query.size();) {
            if (at >= text.size())
                return std::basic_string_view<Char>::npos;
            const char16_t wanted = unitOf(query[q]);
            const char16_t found = unitOf(text[at]);
            // A query word space needs at least one white-space unit here, and it then takes in
            // the whole run.
            if (wanted == Folding::wordSpace) {
                if (!Folding::isWhiteSpace(found))
                    return std::basic_string_view<Char>::npos;
                while (at < text.size() && Folding::isWhiteSpace(unitOf(text[at])))
                    ++at;
                ++q;
            } else if (found == Folding::wordGap || found == Folding::hyphenBreak) {
                // Words that touch, and a line break after a hyphen, join without using any of the
                // query.
                ++at;
            } else if (found == u'-' && wanted != u'-' && at + 1 < text.size()
                && unitOf(text[at + 1]) == Folding::hyphenBreak) {
                // A real hyphen just before a hyphen break may be left out when the query does not
                // ask for one.
                at += 2;
            } else if (found == wanted) {
                ++at;
                ++q;
            } else {
                return std::basic_string_view<Char>::npos;
            }
        }
        // Just past the last matched unit: gaps or breaks after it are not taken in.
        return at;
    }

} // namespace

// Reads a page's words line by line into the parts of its text.
struct PdfPageText::Builder {
    // A unit of the folded text while its line is read: the box of the character it comes from, of which it
    // is one of `parts` equal slices (a ligature's letters share its box).
    struct Unit {
        QRectF box;
        int part = 0;
        int parts = 1;
    };
    struct Word {
        // Its first unit in its line.
        size_t first = 0;
        size_t count = 0;
        // The direction its characters follow, when it has two that tell.
        std::optional<int> direction;
    };

    // Its m_left, m_bottom, m_width and m_height must be set before read, which quantises against
    // them.
    PdfPageText& page;
    std::u16string text;
    // One entry per text unit, so it has the same length as text; separators keep 0.
    std::vector<std::uint8_t> ends;
    // Two entries per word: its quantised start and end along its line.
    std::vector<std::uint16_t> words;
    std::vector<Line> lines;

    // Adds the line of those words, whose units start at that place of the text.
    void addLine(const std::vector<Word>& lineWords, const std::vector<Unit>& units, size_t textStart)
    {
        // The first word that tells a direction sets the whole line's; a line in which no word
        // tells reads Right.
        int direction = Right;
        for (const Word& word : lineWords) {
            if (word.direction) {
                direction = *word.direction;
                break;
            }
        }
        const bool vertical = direction == Down || direction == Up;
        // The cross extent is the union of the units' boxes across the reading direction: x for
        // vertical lines, otherwise y, where top() is the lower edge.
        double from = std::numeric_limits<double>::max(), to = std::numeric_limits<double>::lowest();
        for (const Unit& unit : units) {
            from = std::min(from, vertical ? unit.box.left() : unit.box.top());
            to = std::max(to, vertical ? unit.box.right() : unit.box.bottom());
        }
        const double crossOrigin = vertical ? page.m_left : page.m_bottom;
        const double crossSpan = vertical ? page.m_width : page.m_height;
        const double alongOrigin = vertical ? page.m_bottom : page.m_left;
        const double alongSpan = vertical ? page.m_height : page.m_width;
        // firstWord counts the words already stored, since words holds two entries per word.
        lines.push_back({ std::uint32_t(textStart), std::uint32_t(words.size() / 2),
            quantised(from, crossOrigin, crossSpan), quantised(to, crossOrigin, crossSpan), Direction(direction) });
        const auto along = [&](const Unit& unit) { return extentAlong(unit.box, unit.part, unit.parts, direction); };
        // In the text each word's units are followed by one code between words.
        size_t at = textStart;
        for (const Word& word : lineWords) {
            // The extent runs from the first unit's start to the last unit's end in reading order,
            // so on Left or Down lines start exceeds end.
            const double start = along(units[word.first]).first;
            const double end = along(units[word.first + word.count - 1]).second;
            words.push_back(quantised(start, alongOrigin, alongSpan));
            words.push_back(quantised(end, alongOrigin, alongSpan));
            for (size_t i = word.first; i < word.first + word.count; ++i, ++at) {
                // A word from x 100 to 140 with four equal units ends its third at 130: share
                // 0.75, stored as lround(191.25) = 191. In a word of no length every unit gets
                // 255.
                const double share
                    = std::abs(end - start) < 1e-9 ? 1.0 : (along(units[i]).second - start) / (end - start);
                ends[at] = std::uint8_t(std::clamp(std::lround(share * endSteps), 0L, long(endSteps)));
            }
            // Passes over the separator that read pushed after the word, whose end stays 0.
            ++at;
        }
    }

    void read(const std::vector<PdfTextWord>& pageWords)
    {
        // Each word adds its units plus one separator, so its length plus one is only an estimate,
        // since folding may change the count.
        size_t length = 0;
        for (const PdfTextWord& word : pageWords)
            length += size_t(word.text.size()) + 1;
        text.reserve(length);
        ends.reserve(length);
        words.reserve(2 * pageWords.size());
        // The words of the line being read, and their units.
        std::vector<Word> lineWords;
        std::vector<Unit> units;
        std::u32string codes;
        for (const PdfTextWord& pageWord : pageWords) {
            codes.clear();
            // Surrogate pairs become one code; a surrogate without its partner stays a code of its
            // own.
            for (qsizetype i = 0; i < pageWord.text.size(); ++i) {
                const QChar unit = pageWord.text[i];
                if (unit.isHighSurrogate() && i + 1 < pageWord.text.size() && pageWord.text[i + 1].isLowSurrogate())
                    codes.push_back(QChar::surrogateToUcs4(unit, pageWord.text[++i]));
                else
                    codes.push_back(unit.unicode());
            }
            const int count = int(codes.size());
            // Character boxes are used only when there is exactly one per code. Otherwise the
            // word's bounds are sliced evenly and no direction is read.
            const bool boxed = pageWord.charBoxes.size() == size_t(count);
            Word word { units.size(), 0, boxed ? directionOf(pageWord) : std::nullopt };
            for (int at = 0; at < count;) {
                const int cluster = Folding::clusterLength(codes.data(), at, count);
                // Folding decides how many codes form a cluster; the cluster's box is the union of
                // its characters' boxes.
                QRectF box = boxed ? pageWord.charBoxes[size_t(at)] : sliceOf(pageWord.bounds, at, cluster, count);
                for (int i = 1; boxed && i < cluster; ++i)
                    box = box.united(pageWord.charBoxes[size_t(at + i)]);
                // Each unit the cluster folds to gets the whole cluster box, told apart by part,
                // so that addLine splits the box evenly among a ligature's letters.
                const int parts = Folding::append(codes.data() + at, cluster, text);
                for (int part = 0; part < parts; ++part)
                    units.push_back({ box, part, parts });
                // A soft hyphen drawn at a line end shows with the letter before it.
                if (parts == 0 && units.size() > word.first)
                    units.back().box = units.back().box.united(box);
                at += cluster;
            }
            word.count = units.size() - word.first;
            // New units get end 0 here; addLine writes their real ends once the line is known.
            ends.resize(text.size());
            // A word ending in a line-end hyphen closes its line with a hyphen break, which
            // matching may pass over; other line ends get a plain line break.
            const bool hyphenated = count > 0 && Folding::isLineEndHyphen(codes.back());
            const char16_t lineEnd = hyphenated ? Folding::hyphenBreak : Folding::lineBreak;
            if (word.count > 0) {
                lineWords.push_back(word);
                // Exactly one separator follows each word that has units: the line end, a word
                // space, or a gap for words that touch.
                text.push_back(pageWord.lineEnd ? lineEnd
                        : pageWord.spaceAfter   ? Folding::wordSpace
                                                : Folding::wordGap);
                ends.push_back(0);
            } else if (pageWord.lineEnd && !lineWords.empty()) {
                // A word of nothing searchable (a lone soft hyphen) that ended its line ends it all the same.
                text.back() = lineEnd;
            }
            if (pageWord.lineEnd && !lineWords.empty()) {
                // The line's start is found by counting back over its units plus one separator per
                // word: two words of 3 and 4 units with a text size of 20 start at 20 - 7 - 2 =
                // 11.
                addLine(lineWords, units, text.size() - units.size() - lineWords.size());
                lineWords.clear();
                units.clear();
            }
        }
        // The last line has no line break, so its final separator is a word space or gap.
        if (!lineWords.empty())
            addLine(lineWords, units, text.size() - units.size() - lineWords.size());
    }
};

PdfPageText::PdfPageText(const std::vector<PdfTextWord>& pageWords, const Allocate& allocate)
{
    // A page without words keeps no block and a length of 0, so find returns nothing for it.
    if (pageWords.empty())
        return;
    // The area the coordinates divide: the union of the words' boxes (a character beyond it is kept at its
    // edge).
    double left = std::numeric_limits<double>::max(), bottom = left;
    double right = std::numeric_limits<double>::lowest(), top = right;
    for (const PdfTextWord& word : pageWords) {
        left = std::min(left, word.bounds.left());
        right = std::max(right, word.bounds.right());
        // In page space top() is the lower edge, so bottom takes the least top() and top the
        // greatest bottom().
        bottom = std::min(bottom, word.bounds.top());
        top = std::max(top, word.bounds.bottom());
    }
    m_left = float(left);
    m_bottom = float(bottom);
    m_width = float(right - left);
    m_height = float(top - bottom);

    Builder builder { *this, {}, {}, {}, {} };
    builder.read(pageWords);
    // Counts and width must be fixed before allocating: dataBytes and the accessors compute every
    // offset from them.
    m_lineCount = std::uint32_t(builder.lines.size());
    m_wordCount = std::uint32_t(builder.words.size() / 2);
    m_length = std::uint32_t(builder.text.size());
    m_wide = std::any_of(builder.text.begin(), builder.text.end(), [](char16_t unit) { return unit >= 0x100; });
    std::byte* data = allocate(dataBytes());
    m_data = data;
    // m_data already points at data, so this only turns the accessors' read-only addresses into
    // writable ones in the block.
    const auto place = [&](const std::byte* part) { return data + (part - m_data); };
    std::memcpy(data, builder.lines.data(), m_lineCount * sizeof(Line));
    std::memcpy(place(reinterpret_cast<const std::byte*>(words())), builder.words.data(),
        builder.words.size() * sizeof(std::uint16_t));
    // Narrow text stores each unit's low byte, which holds all of it, since no unit reaches 0x100.
    if (m_wide)
        std::memcpy(place(text()), builder.text.data(), m_length * sizeof(char16_t));
    else
        std::transform(
            builder.text.begin(), builder.text.end(), place(text()), [](char16_t unit) { return std::byte(unit); });
    std::memcpy(place(reinterpret_cast<const std::byte*>(ends())), builder.ends.data(), m_length);
}

std::vector<std::vector<QRectF>> PdfPageText::find(const std::u16string& query) const
{
    // front() below needs a non-empty query, and an empty page has no block to read.
    if (query.empty() || m_length == 0)
        return {};
    if (m_wide)
        return find(
            std::u16string_view(reinterpret_cast<const char16_t*>(text()), m_length), std::u16string_view(query));
    // A query with a character beyond Latin-1 cannot occur in a page without one.
    if (std::any_of(query.begin(), query.end(), [](char16_t unit) { return unit >= 0x100; }))
        return {};
    // Every unit is below 0x100 here, so narrowing each one to char keeps its code for the byte
    // text.
    const std::string latin1(query.begin(), query.end());
    return find(std::string_view(reinterpret_cast<const char*>(text()), m_length), std::string_view(latin1));
}

template <typename Char>
std::vector<std::vector<QRectF>> PdfPageText::find(
    std::basic_string_view<Char> text, std::basic_string_view<Char> wanted) const
{
    const Line* const lines = this->lines();
    const std::uint16_t* const words = this->words();
    const std::uint8_t* const ends = this->ends();
    std::vector<std::pair<size_t, size_t>> ranges;
    // Candidates are the places of the query's first unit. A failed candidate moves on by one, and
    // a match resumes at its end, so matches never overlap and the loop always advances.
    for (size_t at = text.find(wanted.front()); at != text.npos; at = text.find(wanted.front(), at)) {
        const size_t end = matchEnd(text, at, wanted);
        if (end == text.npos) {
            ++at;
            continue;
        }
        ranges.emplace_back(at, end);
        at = end;
    }

    // Walks the text from the start of each match's line, counting words and lines, to its characters.
    std::vector<std::vector<QRectF>> matches;
    // The walk's unit, word, line and current word start carry over from match to match, since the
    // ranges only move forward.
    size_t at = 0, word = 0, line = 0, wordStart = 0;
    const auto lineEnd = lines + m_lineCount;
    // After a separator the next word starts; a line break or hyphen break also starts the next
    // line.
    const auto step = [&] {
        const char16_t unit = unitOf(text[at]);
        ++at;
        if (!Folding::isBetweenWords(unit))
            return;
        ++word;
        wordStart = at;
        if (unit == Folding::lineBreak || unit == Folding::hyphenBreak)
            ++line;
    };
    for (const auto& [start, end] : ranges) {
        // The line holding start is the last one whose start is not past it; the first line starts
        // at 0, so the pointer never falls before lines.
        const Line* first
            = std::upper_bound(lines, lineEnd, start, [](size_t place, const Line& l) { return place < l.start; }) - 1;
        // The walk jumps to that line's start only when the line lies beyond it; within the
        // current line it goes on from where it is.
        if (size_t(first - lines) > line) {
            line = size_t(first - lines);
            at = wordStart = first->start;
            word = first->firstWord;
        }
        while (at < start)
            step();
        std::vector<QRectF> parts;
        std::optional<std::pair<double, double>> span;
        size_t spanLine = 0;
        const auto close = [&] {
            const Line& where = lines[spanLine];
            const bool vertical = where.direction == Down || where.direction == Up;
            // The cross extent lies on y for horizontal lines and on x for vertical ones, hence
            // !vertical.
            const double from = coordinate(where.from, !vertical), to = coordinate(where.to, !vertical);
            parts.push_back(vertical ? QRectF(QPointF(from, span->first), QPointF(to, span->second))
                                     : QRectF(QPointF(span->first, from), QPointF(span->second, to)));
            span.reset();
        };
        while (at < end) {
            // Separators inside a match add nothing; only characters widen the span.
            if (!Folding::isBetweenWords(unitOf(text[at]))) {
                const bool vertical = lines[line].direction == Down || lines[line].direction == Up;
                const double wordFrom = coordinate(words[2 * word], vertical);
                const double wordTo = coordinate(words[2 * word + 1], vertical);
                const double lengthOf = (wordTo - wordFrom) / endSteps;
                // A unit runs from the previous unit's end, or from its word's start, to its own
                // end. In a word from 100 to 140, ends of 128 then 191 give about 120.1 to 130.0.
                const double from = wordFrom + lengthOf * (at == wordStart ? 0 : ends[at - 1]);
                const double to = wordFrom + lengthOf * ends[at];
                // A character on a line other than the open span's closes that span, so a match
                // that crosses line breaks yields one rectangle per line.
                if (span && spanLine != line)
                    close();
                if (!span) {
                    // min and max order the span, since Left and Down words run backwards.
                    span = std::make_pair(std::min(from, to), std::max(from, to));
                    spanLine = line;
                } else {
                    span = std::make_pair(std::min({ span->first, from, to }), std::max({ span->second, from, to }));
                }
            }
            step();
        }
        if (span)
            close();
        matches.push_back(std::move(parts));
    }
    return matches;
}

double PdfPageText::coordinate(std::uint16_t value, bool onYAxis) const
{
    // Inverse of quantised: 32768 over origin 100 and span 500 gives about 350.
    return onYAxis ? m_bottom + value / steps * m_height : m_left + value / steps * m_width;
}

size_t PdfPageText::dataBytes() const
{
    // Lines, then two 16-bit values per word, then the text at one or two bytes a unit, then one
    // end byte a unit.
    return m_lineCount * sizeof(Line) + m_wordCount * 2 * sizeof(std::uint16_t)
        + m_length * (m_wide ? sizeof(char16_t) : 1) + m_length;
}

} // namespace platform
