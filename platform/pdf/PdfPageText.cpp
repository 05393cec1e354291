#include "platform/pdf/PdfPageText.h"

#include "platform/pdf/PdfTextFolding.h"
#include "platform/pdf/PdfTextWord.h"

#include <QList>

#include <algorithm>
#include <cmath>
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

    // A unit of the folded text while the page is read: the box of the character it comes from, of which it is
    // one of `parts` equal slices (a ligature's letters share its box).
    struct Unit {
        QRectF box;
        int part = 0;
        int parts = 1;
    };

    struct Word {
        size_t first = 0;
        size_t count = 0;
        // The direction its characters follow, when it has two that tell.
        std::optional<int> direction;
    };

    std::uint16_t quantised(double value, double origin, double span)
    {
        if (span <= 0)
            return 0;
        return std::uint16_t(std::clamp(std::lround((value - origin) / span * steps), 0L, long(steps)));
    }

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
    std::pair<double, double> extentAlong(const Unit& unit, int direction)
    {
        const QRectF& box = unit.box;
        const double from = double(unit.part) / unit.parts;
        const double to = double(unit.part + 1) / unit.parts;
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
        const double width = bounds.width() / std::max(1, count);
        return QRectF(bounds.left() + width * at, bounds.top(), width * length, bounds.height());
    }

    template <typename Char> char16_t unitOf(Char c)
    {
        return char16_t(std::make_unsigned_t<Char>(c));
    }

    // Where the query matches the text from `start`, or npos.
    template <typename Char>
    size_t matchEnd(std::basic_string_view<Char> text, size_t start, std::basic_string_view<Char> query)
    {
        size_t at = start;
        for (size_t q = 0; q < query.size();) {
            if (at >= text.size())
                return std::basic_string_view<Char>::npos;
            const char16_t wanted = unitOf(query[q]);
            const char16_t found = unitOf(text[at]);
            if (wanted == Folding::wordSpace) {
                if (!Folding::isWhiteSpace(found))
                    return std::basic_string_view<Char>::npos;
                while (at < text.size() && Folding::isWhiteSpace(unitOf(text[at])))
                    ++at;
                ++q;
            } else if (found == Folding::wordGap || found == Folding::hyphenBreak) {
                ++at;
            } else if (found == u'-' && wanted != u'-' && at + 1 < text.size()
                && unitOf(text[at + 1]) == Folding::hyphenBreak) {
                at += 2;
            } else if (found == wanted) {
                ++at;
                ++q;
            } else {
                return std::basic_string_view<Char>::npos;
            }
        }
        return at;
    }

} // namespace

PdfPageText::PdfPageText(const std::vector<PdfTextWord>& pageWords)
{
    std::u16string text;
    std::vector<Unit> units;
    std::vector<Word> words;
    for (const PdfTextWord& pageWord : pageWords) {
        const QList<uint> characters = pageWord.text.toUcs4();
        const auto* codes = reinterpret_cast<const char32_t*>(characters.constData());
        const int count = int(characters.size());
        const bool boxed = pageWord.charBoxes.size() == size_t(count);
        Word word { text.size(), 0, boxed ? directionOf(pageWord) : std::nullopt };
        for (int at = 0; at < count;) {
            const int length = Folding::clusterLength(codes, at, count);
            QRectF box = boxed ? pageWord.charBoxes[size_t(at)] : sliceOf(pageWord.bounds, at, length, count);
            for (int i = 1; boxed && i < length; ++i)
                box = box.united(pageWord.charBoxes[size_t(at + i)]);
            const int parts = Folding::append(codes + at, length, text);
            for (int part = 0; part < parts; ++part)
                units.push_back({ box, part, parts });
            // A soft hyphen drawn at a line end shows with the letter before it.
            if (parts == 0 && text.size() > word.first)
                units.back().box = units.back().box.united(box);
            at += length;
        }
        word.count = text.size() - word.first;
        const bool hyphenated = count > 0 && Folding::isLineEndHyphen(codes[count - 1]);
        const char16_t lineEnd = hyphenated ? Folding::hyphenBreak : Folding::lineBreak;
        if (word.count == 0) {
            // A word of nothing searchable (a lone soft hyphen) that ended its line ends it all the same.
            if (pageWord.lineEnd && !text.empty()
                && (text.back() == Folding::wordSpace || text.back() == Folding::wordGap))
                text.back() = lineEnd;
            continue;
        }
        words.push_back(word);
        text.push_back(pageWord.lineEnd ? lineEnd : pageWord.spaceAfter ? Folding::wordSpace : Folding::wordGap);
        units.push_back({});
    }
    if (words.empty())
        return;

    double left = std::numeric_limits<double>::max(), bottom = left;
    double right = std::numeric_limits<double>::lowest(), top = right;
    for (const Word& word : words) {
        for (size_t i = word.first; i < word.first + word.count; ++i) {
            const QRectF& box = units[i].box;
            left = std::min(left, box.left());
            right = std::max(right, box.right());
            bottom = std::min(bottom, box.top());
            top = std::max(top, box.bottom());
        }
    }
    m_left = float(left);
    m_bottom = float(bottom);
    m_width = float(right - left);
    m_height = float(top - bottom);

    m_ends.assign(text.size(), 0);
    m_words.reserve(2 * words.size());
    for (size_t first = 0; first < words.size();) {
        size_t last = first;
        while (last + 1 < words.size()) {
            const char16_t after = text[words[last].first + words[last].count];
            if (after == Folding::lineBreak || after == Folding::hyphenBreak)
                break;
            ++last;
        }
        int direction = 0;
        for (size_t w = first; w <= last; ++w) {
            if (words[w].direction) {
                direction = *words[w].direction;
                break;
            }
        }
        const bool vertical = direction == 1 || direction == 3;
        double from = std::numeric_limits<double>::max(), to = std::numeric_limits<double>::lowest();
        for (size_t w = first; w <= last; ++w) {
            for (size_t i = words[w].first; i < words[w].first + words[w].count; ++i) {
                const QRectF& box = units[i].box;
                from = std::min(from, vertical ? box.left() : box.top());
                to = std::max(to, vertical ? box.right() : box.bottom());
            }
        }
        const double crossOrigin = vertical ? left : bottom, crossSpan = vertical ? m_width : m_height;
        const double alongOrigin = vertical ? bottom : left, alongSpan = vertical ? m_height : m_width;
        m_lines.push_back(
            { quantised(from, crossOrigin, crossSpan), quantised(to, crossOrigin, crossSpan), Direction(direction) });
        for (size_t w = first; w <= last; ++w) {
            const Word& word = words[w];
            const double start = extentAlong(units[word.first], direction).first;
            const double end = extentAlong(units[word.first + word.count - 1], direction).second;
            m_words.push_back(quantised(start, alongOrigin, alongSpan));
            m_words.push_back(quantised(end, alongOrigin, alongSpan));
            for (size_t i = word.first; i < word.first + word.count; ++i) {
                const double share = std::abs(end - start) < 1e-9
                    ? 1.0
                    : (extentAlong(units[i], direction).second - start) / (end - start);
                m_ends[i] = std::uint8_t(std::clamp(std::lround(share * endSteps), 0L, long(endSteps)));
            }
        }
        first = last + 1;
    }
    m_lines.shrink_to_fit();

    if (std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < 0x100; }))
        m_latin1.assign(text.begin(), text.end());
    else
        m_wide = std::move(text);
    m_wide.shrink_to_fit();
}

std::vector<std::vector<QRectF>> PdfPageText::find(const std::u16string& query) const
{
    if (query.empty())
        return {};
    if (!m_wide.empty())
        return find(m_wide, query);
    // A query with a character beyond Latin-1 cannot occur in a page without one.
    if (std::any_of(query.begin(), query.end(), [](char16_t unit) { return unit >= 0x100; }))
        return {};
    return find(m_latin1, std::string(query.begin(), query.end()));
}

template <typename Char>
std::vector<std::vector<QRectF>> PdfPageText::find(
    const std::basic_string<Char>& page, const std::basic_string<Char>& query) const
{
    const std::basic_string_view<Char> text(page), wanted(query);
    std::vector<std::pair<size_t, size_t>> ranges;
    for (size_t at = text.find(wanted.front()); at != text.npos; at = text.find(wanted.front(), at)) {
        const size_t end = matchEnd(text, at, wanted);
        if (end == text.npos) {
            ++at;
            continue;
        }
        ranges.emplace_back(at, end);
        at = end;
    }

    // Walks the text once from its start, counting words and lines, to the characters of each match.
    std::vector<std::vector<QRectF>> matches;
    size_t at = 0, word = 0, line = 0, wordStart = 0;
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
        while (at < start)
            step();
        std::vector<QRectF> parts;
        std::optional<std::pair<double, double>> span;
        size_t spanLine = 0;
        const auto close = [&] {
            const Line& where = m_lines[spanLine];
            const bool vertical = where.direction == Down || where.direction == Up;
            const double from = coordinate(where.from, !vertical), to = coordinate(where.to, !vertical);
            parts.push_back(vertical ? QRectF(QPointF(from, span->first), QPointF(to, span->second))
                                     : QRectF(QPointF(span->first, from), QPointF(span->second, to)));
            span.reset();
        };
        while (at < end) {
            if (!Folding::isBetweenWords(unitOf(text[at]))) {
                const bool vertical = m_lines[line].direction == Down || m_lines[line].direction == Up;
                const double wordFrom = coordinate(m_words[2 * word], vertical);
                const double wordTo = coordinate(m_words[2 * word + 1], vertical);
                const double lengthOf = (wordTo - wordFrom) / endSteps;
                const double from = wordFrom + lengthOf * (at == wordStart ? 0 : m_ends[at - 1]);
                const double to = wordFrom + lengthOf * m_ends[at];
                if (span && spanLine != line)
                    close();
                if (!span) {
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
    return onYAxis ? m_bottom + value / steps * m_height : m_left + value / steps * m_width;
}

size_t PdfPageText::memoryBytes() const
{
    // The short string of a page without Latin-1 text lies within the object.
    const size_t latin1 = m_latin1.capacity() > std::string().capacity() ? m_latin1.capacity() : 0;
    return sizeof(*this) + latin1 + m_wide.capacity() * sizeof(char16_t) + m_ends.capacity()
        + m_words.capacity() * sizeof(std::uint16_t) + m_lines.capacity() * sizeof(Line);
}

} // namespace platform
