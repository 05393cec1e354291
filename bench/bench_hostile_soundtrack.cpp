// Soundtrack packages whose index is built to take memory, each read in a fresh process as the viewer reads a
// package after a download: the peak memory of the process, the time, and what the reader made of it. Each
// index fills the largest size the reader takes with the smallest pieces that make a record; one of real
// elements of that size is read alongside for comparison.
#include "Measurements.h"

#include "viewer/SoundpackageReader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace
{

struct Outcome {
    double seconds;
    bool loaded;
    size_t elements;
    size_t files;
};

// A package of one sound byte and an index of the head, a piece repeated until the index has the reader's
// largest size or the piece is there the most times given, and the tail.
void writePackage(
    const QString& path, const QByteArray& head, const QByteArray& piece, const QByteArray& tail, qint64 most)
{
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    const qint64 indexOffset = SoundpackageReader::headerLength + 1;
    QByteArray header(SoundpackageReader::headerLength, '\0');
    const QByteArray field = QByteArray::number(indexOffset);
    header.replace(int(SoundpackageReader::indexOffsetFieldStart), field.size(), field);
    out.write(header + 'x');
    out.write(head);
    const qint64 count
        = std::min((SoundpackageReader::maximumIndexLength - head.size() - tail.size()) / piece.size(), most);
    bench::writeRepeated(out, piece, count);
    out.write(tail);
}

Outcome readPackage(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QElapsedTimer timer;
    timer.start();
    const SoundpackageReader::Result result = SoundpackageReader::read(file);
    return { double(timer.nsecsElapsed()) / 1e9, result.outcome == SoundpackageReader::Outcome::Loaded,
        result.index.pdfContentElements.size(), result.index.files.size() };
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir dir;
    const QByteArray elementsHead = R"({"files":[],"pdfContentElements":[)";
    const QByteArray elementsTail = "{}]}";
    const QByteArray realElement = R"({"id":"e001234","pageNumber":"123","boxes":["72.00 614.50 540.00 626.50",)"
                                   R"("72.00 602.50 323.00 614.50"],"soundFileId":"s0123","soundFileBegin":18.25,)"
                                   R"("soundFileEnd":19.75,"gaplessToFollow":1},)";
    const struct {
        const char* name;
        QByteArray head, piece, tail;
        qint64 most = SoundpackageReader::maximumIndexLength;
    } indexes[] = {
        { "real elements", elementsHead, realElement, elementsTail },
        { "empty elements", elementsHead, "{},", elementsTail },
        { "empty elements, as many as taken", elementsHead, "{},", elementsTail, SoundpackageReader::mostRecords - 1 },
        { "elements of one member", elementsHead, R"({"id":""},)", elementsTail },
        { "element entries of no object", elementsHead, "0,", elementsTail },
        { "empty sound files", R"({"pdfContentElements":[],"files":[)", "{},", "{}]}" },
        { "empty box strings", R"({"files":[],"pdfContentElements":[{"boxes":[)", R"("",)", R"(""]}]})" },
        { "elements of an empty box string", elementsHead, R"({"boxes":[""]},)", elementsTail },
    };
    const double baseline = bench::idleChildPeakMegabytes();
    std::printf("soundtrack indexes of up to %lld MiB, each read in a fresh process (an idle process: %.0f MiB)\n",
        static_cast<long long>(SoundpackageReader::maximumIndexLength >> 20), baseline);
    std::printf("%-36s %9s %10s %10s %8s %s\n", "index", "index MiB", "peak MiB", "peak/index", "seconds", "outcome");
    for (const auto& index : indexes) {
        const QString path = dir.filePath(QStringLiteral("package"));
        bench::inChild<int>([&] {
            writePackage(path, index.head, index.piece, index.tail, index.most);
            return 0;
        });
        const double indexMegabytes
            = double(QFile(path).size() - SoundpackageReader::headerLength - 1) / double(1 << 20);
        double peak = 0;
        const Outcome outcome = bench::inChild<Outcome>([&] { return readPackage(path); }, &peak);
        std::printf("%-36s %9.1f %10.0f %10.1f %8.2f %s, %zu elements, %zu sound files\n", index.name, indexMegabytes,
            peak, (peak - baseline) / indexMegabytes, outcome.seconds, outcome.loaded ? "loaded" : "refused",
            outcome.elements, outcome.files);
    }
    return 0;
}
