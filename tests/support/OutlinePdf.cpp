/*
 * Builds a PDF byte by byte from outline entries whose links are given as indexes, so the links
 * may form shapes that a normal writer would refuse. The constructor numbers the objects, turns
 * each index into a reference to its object and passes the object list to rawPdf. path() writes
 * the bytes into a temporary folder on its first call.
 */
#include "tests/support/OutlinePdf.h"

#include "tests/support/RawPdf.h"

#include <QFile>

#include <set>

namespace {

// A text string: UTF-16BE with its byte order mark, written in hexadecimal.
QByteArray textString(const QString& text)
{
    // For example, "A" becomes the bytes FE FF 00 41, written as "<feff0041>".
    QByteArray bytes("\xFE\xFF");
    for (QChar c : text) {
        bytes += char(c.unicode() >> 8);
        bytes += char(c.unicode() & 0xFF);
    }
    return '<' + bytes.toHex() + '>';
}

// The last entry of the sibling chain that starts at `first`, stopping where the chain comes back.
int lastOfChain(const std::vector<OutlinePdf::Entry>& entries, int first)
{
    std::set<int> seen;
    int last = first;
    // The seen set stops at a cycle: for cycles(), starting at 0 visits 0, then 1, then meets 0
    // again and returns 1.
    for (int at = first; at >= 0 && seen.insert(at).second; at = entries[size_t(at)].next)
        last = at;
    return last;
}

} // namespace

OutlinePdf::OutlinePdf(int pageCount, std::vector<Entry> entries)
{
    // Objects: 1 catalogue, 2 page tree, 3 outline root, then the pages, then the entries.
    const int firstPage = 4;
    // With 2 pages, the pages are objects 4 and 5 and entry 0 is object 6.
    const int firstEntry = firstPage + pageCount;
    const auto entryObject = [&](int index) { return pdfReference(firstEntry + index); };
    std::vector<QByteArray> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >>");
    QByteArray kids;
    for (int i = 0; i < pageCount; ++i)
        kids += pdfReference(firstPage + i) + ' ';
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pageCount) + " >>");
    objects.push_back(entries.empty() ? QByteArray("<< /Type /Outlines >>")
                                      : "<< /Type /Outlines /First " + entryObject(0) + " /Last "
                              + entryObject(lastOfChain(entries, 0)) + " >>");
    for (int i = 0; i < pageCount; ++i)
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 420 595] >>");
    for (const Entry& entry : entries) {
        QByteArray object = "<< /Title " + textString(entry.title) + " /Parent "
            + (entry.parent < 0 ? pdfReference(3) : entryObject(entry.parent));
        if (entry.next >= 0)
            object += " /Next " + entryObject(entry.next);
        if (entry.first >= 0)
            object
                += " /First " + entryObject(entry.first) + " /Last " + entryObject(lastOfChain(entries, entry.first));
        // Page 1 maps to object 4; /XYZ 0 595 points at the top-left corner of the 595-point-high
        // page.
        const QByteArray destination = "[" + pdfReference(firstPage + entry.page - 1) + " /XYZ 0 595 null]";
        if (entry.page > 0 && entry.goTo)
            object += " /A << /S /GoTo /D " + destination + " >>";
        else if (entry.page > 0)
            object += " /Dest " + destination;
        else
            object += " /A << /S /URI /URI (https://lesora.example/) >>";
        objects.push_back(object + " >>");
    }

    m_bytes = rawPdf(objects);
}

std::vector<OutlinePdf::Entry> OutlinePdf::cycles()
{
    // Fields in order are title, page, parent, next and first.
    return {{QStringLiteral("A"), 1, -1, 1, 1}, {QStringLiteral("B"), 2, -1, 0, 0}};
}

std::vector<OutlinePdf::Entry> OutlinePdf::nesting(int levels)
{
    std::vector<Entry> entries;
    for (int level = 0; level < levels; ++level)
        entries.push_back(
            {QStringLiteral("Nivå %1").arg(level + 1), 1, level - 1, -1, level + 1 < levels ? level + 1 : -1});
    return entries;
}

QString OutlinePdf::path()
{
    // The file is written once; a failed open still leaves the path set, so the write is not
    // retried.
    if (m_path.isEmpty()) {
        m_path = m_dir.filePath(QStringLiteral("outline.pdf"));
        QFile file(m_path);
        if (file.open(QIODevice::WriteOnly))
            file.write(m_bytes);
    }
    return m_path;
}
