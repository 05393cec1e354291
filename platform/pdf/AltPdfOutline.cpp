/*
 * Runs the helper executable on a PDF path under a time limit and, outside AddressSanitizer
 * builds, an address-space limit, and turns its standard output into outline entries. answer
 * builds a compact JSON array of title and page objects, and fromAnswer reads such an array back,
 * each capped at maximumEntries. The helper is found by a path set through setHelperPath, or else
 * beside the executable or in the installed helper directory. Any failure to find, run or parse it
 * gives an empty list.
 */
#include "platform/pdf/AltPdfOutline.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <sys/resource.h>

namespace platform
{

namespace
{

    QString& helperPathSetting()
    {
        // A static local set only by setHelperPath; while it is empty, helperPath searches the
        // disk on every call.
        static QString path;
        return path;
    }

} // namespace

std::vector<AltPdfOutlineEntry> AltPdfOutline::read(const QString& pdfPath)
{
    const QString helper = helperPath();
    if (helper.isEmpty())
        return {};
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    // What the engine finds wrong with the file is of no use to the reader.
    process.setStandardErrorFile(QProcess::nullDevice());
#ifndef __SANITIZE_ADDRESS__
    // An AddressSanitizer build reserves terabytes of address space at start, which this limit would refuse;
    // there the time limit alone ends a runaway read.
    process.setChildProcessModifier([] {
        // Runs in the child before the helper starts, so only the helper is limited; soft and hard
        // limits are equal, so the helper cannot raise its own.
        const rlimit limit { rlim_t(memoryLimit), rlim_t(memoryLimit) };
        setrlimit(RLIMIT_AS, &limit);
    });
#endif
    process.start(helper, { pdfPath });
    // A helper that never started also lands here. One past the limit is killed and waited for
    // once more, and the outline then reads as empty.
    if (!process.waitForFinished(timeLimitMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    // A crash or a nonzero exit gives no outline, whatever was written before it.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return fromAnswer(process.readAllStandardOutput());
}

QByteArray AltPdfOutline::answer(const std::vector<AltPdfOutlineEntry>& entries)
{
    QJsonArray array;
    // Only the first maximumEntries are written: 12000 entries give an array of 10000.
    for (size_t i = 0; i < entries.size() && i < size_t(maximumEntries); ++i)
        array.append(QJsonObject {
            { QStringLiteral("title"), entries[i].title }, { QStringLiteral("page"), entries[i].pageIndex } });
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::vector<AltPdfOutlineEntry> AltPdfOutline::fromAnswer(const QByteArray& answer)
{
    // Checked before parsing. Input that is not a JSON array parses as an empty array, and a value
    // that is not an object gives an entry with an empty title and page -1.
    if (answer.size() > maximumAnswerSize)
        return {};
    const QJsonArray array = QJsonDocument::fromJson(answer).array();
    std::vector<AltPdfOutlineEntry> entries;
    for (const QJsonValue& value : array) {
        if (int(entries.size()) == maximumEntries)
            break;
        const QJsonObject object = value.toObject();
        entries.push_back(
            { object.value(QStringLiteral("title")).toString(), object.value(QStringLiteral("page")).toInt(-1) });
    }
    return entries;
}

QString AltPdfOutline::helperPath()
{
    if (!helperPathSetting().isEmpty())
        return helperPathSetting();
    const QString here = QCoreApplication::applicationDirPath();
    // Beside the executable first, then the configured helper directory relative to it; the first
    // executable file found wins.
    for (const QString& candidate : { here + QLatin1Char('/') + QLatin1String(helperName),
             here + QStringLiteral("/" LESORA_HELPER_DIR_FROM_BINDIR "/") + QLatin1String(helperName) }) {
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    }
    return {};
}

void AltPdfOutline::setHelperPath(const QString& path)
{
    helperPathSetting() = path;
}

} // namespace platform
