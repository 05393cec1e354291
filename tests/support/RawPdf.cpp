/*
 * Builds small PDF files byte by byte for tests. rawPdf numbers the given object bodies from 1,
 * records where each one starts, and then writes a cross-reference table and a trailer that point
 * at them, with object 1 as the root. rawPdfWithMappedCharacters uses it to lay out a fixed
 * six-object, one-page file whose font carries a ToUnicode map built around the caller's bfchar
 * section.
 */
#include "tests/support/RawPdf.h"

QByteArray rawPdf(const std::vector<QByteArray>& objects)
{
    QByteArray bytes = "%PDF-1.4\n";
    // offsets[i] is the position of "i+1 0 obj". It is taken before that object is appended, so it
    // matches the cross-reference entry for that object.
    std::vector<qsizetype> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(bytes.size());
        bytes += QByteArray::number(qulonglong(i + 1)) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    // The table's own offset, which startxref must name.
    const qsizetype table = bytes.size();
    // Entry 0 is the free-list head, and /Size counts it too: three objects give "0 4".
    bytes += "xref\n0 " + QByteArray::number(qulonglong(objects.size() + 1)) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        bytes += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    bytes += "trailer\n<< /Size " + QByteArray::number(qulonglong(objects.size() + 1)) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(table) + "\n%%EOF\n";
    return bytes;
}

QByteArray pdfReference(int object)
{
    return QByteArray::number(object) + " 0 R";
}

QByteArray rawPdfWithMappedCharacters(const QByteArray& content, const QByteArray& bfchar)
{
    // The codespace is one byte from 00 to FF, so each content byte is one code looked up in
    // bfchar.
    const QByteArray toUnicode = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                 "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                                 "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
                                 "1 begincodespacerange <00> <FF> endcodespacerange\n"
        + bfchar + "\nendcmap CMapName currentdict /CMap defineresource pop end end\n";
    // The objects are catalog, pages, page, font, content stream and CMap stream. The page's
    // contents are object 5, and the font's /ToUnicode is object 6. /Length counts only the stream
    // data, so the content's closing newline is left out, while the CMap's final newline sits
    // inside toUnicode and is counted.
    return rawPdf({ "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 420 595] /Resources << /Font << /F1 4 0 R >> >> "
        "/Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /ToUnicode " + pdfReference(6)
            + " >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Length " + QByteArray::number(toUnicode.size()) + " >>\nstream\n" + toUnicode + "endstream" });
}
