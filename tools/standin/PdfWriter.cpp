/*
 * Builds a PDF file in memory. addPage, addText, addOutlineEntry and setInfo only record pages,
 * content-stream text and outline entries, and document() numbers everything as objects and
 * serialises it with a cross-reference table, rebuilding the whole file on each call. Both the
 * content streams and textWidth encode text through winAnsi, so a measured width matches the bytes
 * that are drawn. A page must be added before text or outline entries name it, and an outline
 * parent before its children, which keeps the outline free of cycles.
 */
#include "tools/standin/PdfWriter.h"

#include <map>
#include <stdexcept>

namespace standin
{

namespace
{

    // Helvetica's advance widths (thousandths of the font size) for the WinAnsi codes 32 to 126.
    constexpr int asciiWidths[95] = {
        278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278, // space to /
        556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556, // 0 to ?
        1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778, // @ to O
        667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556, // P to _
        333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556, // ` to o
        556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584, // p to ~
    };

    // The WinAnsi code of a character, or none when the encoding lacks it.
    std::optional<unsigned char> winAnsiCode(char16_t c)
    {
        // Printable ASCII keeps its own code.
        if (c >= 32 && c <= 126)
            return static_cast<unsigned char>(c);
        // From 0xA0 to 0xFF WinAnsi matches Latin-1, so the code point is the byte.
        if (c >= 0xA0 && c <= 0xFF)
            return static_cast<unsigned char>(c);
        // Typographic dashes, quotes and the ellipsis move to their slots in the 0x80–0x9F block;
        // any other character has no code.
        switch (c) {
        case u'\u2013':
            return 0x96;
        case u'\u2014':
            return 0x97;
        case u'\u2018':
            return 0x91;
        case u'\u2019':
            return 0x92;
        case u'\u201C':
            return 0x93;
        case u'\u201D':
            return 0x94;
        case u'\u2026':
            return 0x85;
        default:
            return std::nullopt;
        }
    }

    // Printable ASCII is read from the table at code − 32 (a space, 32, gives the first entry,
    // 278). Other codes come from the map.
    int glyphWidth(unsigned char code)
    {
        if (code >= 32 && code <= 126)
            return asciiWidths[code - 32];
        static const std::map<unsigned char, int> others {
            { 0x85, 1000 },
            { 0x91, 222 },
            { 0x92, 222 },
            { 0x93, 333 },
            { 0x94, 333 },
            { 0x96, 556 },
            { 0x97, 1000 },
            { 0xA0, 278 },
            { 0xAD, 333 },
            { 0xAB, 556 },
            { 0xBB, 556 },
            { 0xC5, 667 },
            { 0xC6, 1000 },
            { 0xC9, 667 },
            { 0xD8, 778 },
            { 0xE5, 556 },
            { 0xE6, 889 },
            { 0xE9, 556 },
            { 0xF8, 611 },
        };
        const auto it = others.find(code);
        // A code without its own entry is measured as 556.
        return it == others.end() ? 556 : it->second;
    }

    QByteArray winAnsi(const QString& text)
    {
        QByteArray bytes;
        for (QChar c : text)
            bytes.append(char(winAnsiCode(c.unicode()).value_or('?')));
        return bytes;
    }

    QByteArray number(double value)
    {
        // Two decimals with trailing zeros trimmed: 12.50 gives "12.5" and 420.00 gives "420".
        // −0.001 gives "-0.00", then "-0", which is written as "0".
        QByteArray text = QByteArray::number(value, 'f', 2);
        while (text.endsWith('0'))
            text.chop(1);
        if (text.endsWith('.'))
            text.chop(1);
        return text == "-0" ? QByteArray("0") : text;
    }

    // [lower-left x, y, upper-right x, y]: QRectF's top() is the smaller y in page space.
    QByteArray rectangle(const QRectF& box)
    {
        return '[' + number(box.left()) + ' ' + number(box.top()) + ' ' + number(box.right()) + ' '
            + number(box.bottom()) + ']';
    }

    // A literal string of WinAnsi bytes with its delimiters escaped.
    QByteArray literalString(const QString& text)
    {
        QByteArray out = "(";
        for (char byte : winAnsi(text)) {
            // Only the string delimiters and the backslash need escaping in a literal string.
            // Other bytes, including those above 0x7F, are written as they are.
            if (byte == '(' || byte == ')' || byte == '\\')
                out.append('\\');
            out.append(byte);
        }
        return out + ')';
    }

    // A text string for the outline and the document information: UTF-16BE with its byte order mark.
    QByteArray textString(const QString& text)
    {
        // The FE FF byte order mark comes first, then each UTF-16 unit high byte first, so "A"
        // becomes <FEFF0041>.
        QByteArray bytes = "\xFE\xFF";
        for (QChar c : text) {
            bytes.append(char(c.unicode() >> 8));
            bytes.append(char(c.unicode() & 0xFF));
        }
        return '<' + bytes.toHex().toUpper() + '>';
    }

} // namespace

int PdfWriter::addPage(const QRectF& mediaBox, const std::optional<QRectF>& cropBox, int rotation)
{
    // The page starts with an empty content stream; the new count is its 1-based number.
    m_pages.push_back(Page { mediaBox, cropBox, rotation, {} });
    return pageCount();
}

QRectF PdfWriter::addText(int pageNumber, QPointF origin, double fontSize, const QString& text)
{
    if (pageNumber < 1 || pageNumber > pageCount())
        throw std::out_of_range("no such page");
    QByteArray& content = m_pages[size_t(pageNumber - 1)].content;
    // Each line is its own BT…ET block with an absolute Td, so lines do not depend on one another:
    // 12 pt at (50, 490) writes "BT /F1 12 Tf 50 490 Td (...) Tj ET".
    content += "BT /F1 " + number(fontSize) + " Tf " + number(origin.x()) + ' ' + number(origin.y()) + " Td "
        + literalString(text) + " Tj ET\n";
    // From the descender to the ascender of Helvetica.
    return QRectF(origin.x(), origin.y() - 0.207 * fontSize, textWidth(text, fontSize), 0.925 * fontSize);
}

int PdfWriter::addOutlineEntry(const QString& title, int pageNumber, std::optional<int> parent)
{
    if (pageNumber < 1 || pageNumber > pageCount())
        throw std::out_of_range("no such page");
    // A parent must be an index that already exists, so each entry points only to earlier ones and
    // the recursion in document() ends.
    if (parent && (*parent < 0 || *parent >= int(m_outline.size())))
        throw std::out_of_range("no such outline entry");
    m_outline.push_back(OutlineEntry { title, pageNumber, parent });
    // The index in m_outline, which is also the offset of the entry's object from the first entry
    // object.
    return int(m_outline.size()) - 1;
}

void PdfWriter::setInfo(const QString& title, const QString& author)
{
    m_title = title;
    m_author = author;
}

double PdfWriter::textWidth(const QString& text, double fontSize)
{
    int units = 0;
    // Sums widths in thousandths of the size: a single space at 12 pt is 278 × 12 / 1000 = 3.336.
    for (char byte : winAnsi(text))
        units += glyphWidth(static_cast<unsigned char>(byte));
    return units * fontSize / 1000.0;
}

QByteArray PdfWriter::document() const
{
    // Object numbers: 1 catalogue, 2 page tree, 3 font, 4 information, 5 outline root, then a page and its
    // content stream for every page, then one object per outline entry, then the font's text map.
    constexpr int catalogObject = 1, pagesObject = 2, fontObject = 3, infoObject = 4, outlineObject = 5;
    // Page i (counted from 0) is object 6 + 2i and its content stream the next one. With two pages
    // these are 6, 7, 8 and 9, and the first outline entry is object 10.
    const auto pageObject = [](int index) { return 6 + 2 * index; };
    const int firstEntryObject = pageObject(pageCount());
    const auto entryObject = [&](size_t index) { return firstEntryObject + int(index); };
    // The text map follows the last entry: with two pages and three entries, entries are 10 to 12
    // and the map is 13.
    const int toUnicodeObject = entryObject(m_outline.size());
    const auto reference = [](int object) { return QByteArray::number(object) + " 0 R"; };

    // Keyed by object number, so the loop below writes objects in ascending order.
    std::map<int, QByteArray> objects;
    QByteArray catalog = "<< /Type /Catalog /Pages " + reference(pagesObject);
    // The catalogue names the outline only when there are entries, and then opens the outline
    // panel.
    if (!m_outline.empty())
        catalog += " /Outlines " + reference(outlineObject) + " /PageMode /UseOutlines";
    objects[catalogObject] = catalog + " >>";

    QByteArray kids;
    for (int i = 0; i < pageCount(); ++i)
        kids += (i ? " " : "") + reference(pageObject(i));
    objects[pagesObject] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pageCount()) + " >>";
    objects[fontObject] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /ToUnicode "
        + reference(toUnicodeObject) + " >>";
    // The encoding draws code 255 octal as a hyphen; its text is the soft hyphen, as in the code page.
    const QByteArray toUnicode = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                 "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                                 "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
                                 "1 begincodespacerange <00> <FF> endcodespacerange\n"
                                 "1 beginbfchar <AD> <00AD> endbfchar\n"
                                 "endcmap CMapName currentdict /CMap defineresource pop end end\n";
    // Length counts every byte of the text map between "stream\n" and "endstream".
    objects[toUnicodeObject]
        = "<< /Length " + QByteArray::number(toUnicode.size()) + " >>\nstream\n" + toUnicode + "endstream";
    objects[infoObject] = "<< /Title " + textString(m_title) + " /Author " + textString(m_author) + " /Producer "
        + textString(QStringLiteral("Lesora stand-in service")) + " >>";

    for (int i = 0; i < pageCount(); ++i) {
        const Page& page = m_pages[size_t(i)];
        QByteArray dictionary
            = "<< /Type /Page /Parent " + reference(pagesObject) + " /MediaBox " + rectangle(page.mediaBox);
        // Without a crop box, viewers show the whole media box.
        if (page.cropBox)
            dictionary += " /CropBox " + rectangle(*page.cropBox);
        if (page.rotation != 0)
            dictionary += " /Rotate " + QByteArray::number(page.rotation);
        dictionary += " /Resources << /Font << /F1 " + reference(fontObject) + " >> >> /Contents "
            + reference(pageObject(i) + 1) + " >>";
        objects[pageObject(i)] = dictionary;
        // The content stream takes the object number right after its page, as the page dictionary
        // references.
        objects[pageObject(i) + 1]
            = "<< /Length " + QByteArray::number(page.content.size()) + " >>\nstream\n" + page.content + "endstream";
    }

    // Written also without entries (then unreferenced) so that the object numbers have no gap.
    objects[outlineObject] = "<< /Type /Outlines /Count 0 >>";
    if (!m_outline.empty()) {
        // Children of every entry (the root as -1), in the order they were added.
        std::map<int, std::vector<size_t>> children;
        // Indices are pushed in ascending order, so each sibling list keeps the order in which the
        // entries were added.
        for (size_t i = 0; i < m_outline.size(); ++i)
            children[m_outline[i].parent.value_or(-1)].push_back(i);
        // Adds /First and /Last for a node that has children and leaves a leaf's dictionary as it
        // is.
        const auto linkChildren = [&](int parent, QByteArray& dictionary) {
            const auto found = children.find(parent);
            if (found == children.end())
                return;
            dictionary += " /First " + reference(entryObject(found->second.front())) + " /Last "
                + reference(entryObject(found->second.back()));
        };
        // Counts all descendants, not only direct children. For a title entry plus a chapter with
        // one part, the root gets 3 and the chapter gets 1. A positive /Count shows an entry
        // expanded.
        const auto descendants = [&](int parent, const auto& self) -> int {
            const auto found = children.find(parent);
            if (found == children.end())
                return 0;
            int count = 0;
            for (size_t child : found->second)
                count += 1 + self(int(child), self);
            return count;
        };

        QByteArray root = "<< /Type /Outlines";
        linkChildren(-1, root);
        objects[outlineObject] = root + " /Count " + QByteArray::number(descendants(-1, descendants)) + " >>";

        for (const auto& [parent, siblings] : children) {
            for (size_t n = 0; n < siblings.size(); ++n) {
                const size_t index = siblings[n];
                const OutlineEntry& entry = m_outline[index];
                // Pages are never removed, and pageNumber was checked when the entry was added, so
                // the index is in range.
                const Page& page = m_pages[size_t(entry.pageNumber - 1)];
                // QRectF's bottom() is the larger y: the upper edge in page space.
                const QRectF visible = page.cropBox.value_or(page.mediaBox);
                QByteArray dictionary = "<< /Title " + textString(entry.title) + " /Parent "
                    + reference(parent < 0 ? outlineObject : entryObject(size_t(parent)));
                if (n > 0)
                    dictionary += " /Prev " + reference(entryObject(siblings[n - 1]));
                if (n + 1 < siblings.size())
                    dictionary += " /Next " + reference(entryObject(siblings[n + 1]));
                linkChildren(int(index), dictionary);
                const int count = descendants(int(index), descendants);
                if (count > 0)
                    dictionary += " /Count " + QByteArray::number(count);
                // /XYZ left top null opens at the visible area's top-left corner and keeps the
                // zoom. A crop box at (30, 40) of size 420×595 gives "30 635".
                dictionary += " /Dest [" + reference(pageObject(entry.pageNumber - 1)) + " /XYZ "
                    + number(visible.left()) + ' ' + number(visible.bottom()) + " null] >>";
                objects[entryObject(index)] = dictionary;
            }
        }
    }

    // The second line is a comment of bytes above 0x7F, which marks the file as binary.
    QByteArray pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    // Objects run without a gap from 1 to the text map, so only object 0 keeps offset −1 and is
    // written as the free head of the table.
    const int size = objects.rbegin()->first + 1;
    std::vector<qsizetype> offsets(size_t(size), -1);
    for (const auto& [object, body] : objects) {
        offsets[size_t(object)] = pdf.size();
        pdf += QByteArray::number(object) + " 0 obj\n" + body + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(size) + "\n";
    for (int object = 0; object < size; ++object) {
        const qsizetype offset = offsets[size_t(object)];
        if (offset < 0)
            pdf += "0000000000 65535 f \n";
        else
            pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    // startxref gives the byte offset of the "xref" keyword recorded above.
    pdf += "trailer\n<< /Size " + QByteArray::number(size) + " /Root " + reference(catalogObject) + " /Info "
        + reference(infoObject) + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace standin
