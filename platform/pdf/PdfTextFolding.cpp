#include "platform/pdf/PdfTextFolding.h"

#include <QChar>
#include <QList>

namespace platform
{

namespace
{

    // Latin-1 characters that compatibility normalisation changes: the no-break space, spacing accents,
    // feminine and masculine ordinals, superscript digits, the micro sign and the vulgar fractions.
    bool changedByNormalisation(char32_t c)
    {
        switch (c) {
        case 0xA0:
        case 0xA8:
        case 0xAA:
        case 0xAF:
        case 0xB2:
        case 0xB3:
        case 0xB4:
        case 0xB5:
        case 0xB8:
        case 0xB9:
        case 0xBA:
        case 0xBC:
        case 0xBD:
        case 0xBE:
            return true;
        default:
            return false;
        }
    }

    bool isControl(char32_t c)
    {
        return c < 0x20 || (c >= 0x7F && c < 0xA0);
    }

} // namespace

int PdfTextFolding::clusterLength(const char32_t* text, int at, int length)
{
    int end = at + 1;
    // No combining mark lies below U+0300.
    while (end < length && text[end] >= 0x300 && QChar::isMark(text[end]))
        ++end;
    return end - at;
}

int PdfTextFolding::append(const char32_t* cluster, int length, std::u16string& folded)
{
    const size_t before = folded.size();
    const char32_t first = cluster[0];
    // Most characters of a Latin text, without the cost of normalising.
    if (length == 1 && first < 0x100 && !changedByNormalisation(first)) {
        if (isControl(first) || first == 0xAD)
            return 0;
        folded.push_back(char16_t(QChar::toCaseFolded(first)));
        return 1;
    }
    const QString normal = QString::fromUcs4(cluster, length).normalized(QString::NormalizationForm_KC).toCaseFolded();
    for (const QChar unit : normal) {
        const char16_t c = unit.unicode();
        if (c == 0xAD || isControl(c))
            continue;
        folded.push_back(c == 0x2010 ? u'-' : c);
    }
    return int(folded.size() - before);
}

std::u16string PdfTextFolding::query(const QString& text)
{
    const QList<uint> characters = text.toUcs4();
    const auto* codes = reinterpret_cast<const char32_t*>(characters.constData());
    const int length = int(characters.size());
    std::u16string folded;
    for (int at = 0; at < length;) {
        const int cluster = clusterLength(codes, at, length);
        if (QChar::isSpace(codes[at]))
            folded.push_back(u' ');
        else
            append(codes + at, cluster, folded);
        at += cluster;
    }
    // White space, also what normalisation made (as of a spacing accent), as runs.
    std::u16string query;
    for (const char16_t unit : folded) {
        if (unit != u' ')
            query.push_back(unit);
        else if (!query.empty() && query.back() != wordSpace)
            query.push_back(wordSpace);
    }
    if (!query.empty() && query.back() == wordSpace)
        query.pop_back();
    return query;
}

} // namespace platform
