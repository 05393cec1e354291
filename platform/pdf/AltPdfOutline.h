#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace platform
{

// One top-level entry of a document's outline as the second engine reads it.
struct AltPdfOutlineEntry {
    QString title;
    // 0-based; -1 when the entry leads to no page.
    int pageIndex = -1;
};

// The top level of a document's outline, read through Qt PDF.
//
// Qt PDF builds the whole outline tree at once and follows its links without end when they form a cycle,
// nesting deeper with every turn. So it runs in a helper process of its own, `lesora-pdf-outline`, which
// this stops after `timeLimitMs` or when it outgrows `memoryLimit`: a cyclic, endlessly nested or huge
// outline then reads as none, and the reader goes on.
class AltPdfOutline
{
public:
    static constexpr int timeLimitMs = 3000;
    static constexpr qint64 memoryLimit = qint64(1) << 30;
    // Entries beyond these are left out: the helper's answer stays small whatever the file holds.
    static constexpr int maximumEntries = 10000;
    static constexpr qint64 maximumAnswerSize = qint64(64) << 20;
    static constexpr char helperName[] = "lesora-pdf-outline";

    // Empty when the file has no outline or it cannot be read in time.
    static std::vector<AltPdfOutlineEntry> read(const QString& pdfPath);

    // The helper's answer: a JSON array of objects with a "title" and a 0-based "page".
    static QByteArray answer(const std::vector<AltPdfOutlineEntry>& entries);
    static std::vector<AltPdfOutlineEntry> fromAnswer(const QByteArray& answer);

    // Beside the running executable, or where the installation puts it.
    static QString helperPath();
    // For programs that are not installed with the helper (tests, benchmarks).
    static void setHelperPath(const QString& path);
};

} // namespace platform
