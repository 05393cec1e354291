// Soundtrack packages whose index is built to take memory, each read in a fresh process as the viewer reads a
// package after a download: the peak memory of the process, the time, and what the reader made of it. Each
// index fills the largest size the reader takes with the smallest pieces that make a record, or holds as many
// of them as the records' budget takes, after or before spaces, or after a skipped array whose every byte the
// parser indexes; one of real elements of that size is read alongside for comparison.
#include "Measurements.h"

#include "viewer/SoundpackageReader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

struct Outcome {
    double seconds;
    bool loaded;
    size_t elements;
    size_t files;
};

// A piece of an index repeated so many times; a piece without a count fills what the other pieces leave of the
// reader's largest size.
struct Piece {
    QByteArray text;
    qint64 count = -1;
};

// A package of one sound byte and an index of the pieces.
void writePackage(const QString& path, const std::vector<Piece>& pieces)
{
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    const qint64 indexOffset = SoundpackageReader::headerLength + 1;
    QByteArray header(SoundpackageReader::headerLength, '\0');
    const QByteArray field = QByteArray::number(indexOffset);
    header.replace(int(SoundpackageReader::indexOffsetFieldStart), field.size(), field);
    out.write(header + 'x');
    qint64 left = SoundpackageReader::maximumIndexLength;
    for (const Piece& piece : pieces)
        if (piece.count >= 0)
            left -= piece.count * piece.text.size();
    for (const Piece& piece : pieces)
        bench::writeRepeated(
            out, piece.text, piece.count >= 0 ? piece.count : std::max<qint64>(left, 0) / piece.text.size());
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
    // As many elements as the records' budget of an index of the largest size takes.
    const qint64 mostElements = 2 * SoundpackageReader::maximumIndexLength / qint64(sizeof(PdfContentElement)) - 1;
    const struct {
        const char* name;
        std::vector<Piece> pieces;
    } indexes[] = {
        { "real elements", { { elementsHead, 1 }, { realElement }, { elementsTail, 1 } } },
        { "empty elements", { { elementsHead, 1 }, { "{}," }, { elementsTail, 1 } } },
        { "spaces, then as many empty elements as taken",
            { { " " }, { elementsHead, 1 }, { "{},", mostElements }, { elementsTail, 1 } } },
        { "spaces, then as many elements of a short id as taken",
            { { " " }, { elementsHead, 1 }, { R"({"id":"e"},)", mostElements }, { elementsTail, 1 } } },
        { "as many empty elements as taken, then spaces",
            { { elementsHead, 1 }, { "{},", mostElements }, { " " }, { elementsTail, 1 } } },
        { "numbers skipped, then as many empty elements as taken",
            { { R"({"x":[)", 1 }, { "0," }, { R"(0],"files":[],"pdfContentElements":[)", 1 }, { "{},", mostElements },
                { elementsTail, 1 } } },
        { "empty elements and sound files, 4,194,303 each",
            { { R"({"pdfContentElements":[)", 1 }, { "{},", 4194303 }, { R"({}],"files":[)", 1 }, { "{},", 4194303 },
                { "{}]}", 1 } } },
        { "elements of one member", { { elementsHead, 1 }, { R"({"id":""},)" }, { elementsTail, 1 } } },
        { "element entries of no object", { { elementsHead, 1 }, { "0," }, { elementsTail, 1 } } },
        { "empty sound files", { { R"({"pdfContentElements":[],"files":[)", 1 }, { "{}," }, { "{}]}", 1 } } },
        { "empty box strings",
            { { R"({"files":[],"pdfContentElements":[{"boxes":[)", 1 }, { R"("",)" }, { R"(""]}]})", 1 } } },
        { "elements of an empty box string", { { elementsHead, 1 }, { R"({"boxes":[""]},)" }, { elementsTail, 1 } } },
    };
    const double baseline = bench::idleChildPeakMegabytes();
    std::printf("soundtrack indexes of up to %lld MiB, each read in a fresh process (an idle process: %.0f MiB)\n",
        static_cast<long long>(SoundpackageReader::maximumIndexLength >> 20), baseline);
    std::printf("%-52s %9s %10s %10s %8s %s\n", "index", "index MiB", "peak MiB", "peak/index", "seconds", "outcome");
    for (const auto& index : indexes) {
        const QString path = dir.filePath(QStringLiteral("package"));
        bench::inChild<int>([&] {
            writePackage(path, index.pieces);
            return 0;
        });
        const double indexMegabytes
            = double(QFile(path).size() - SoundpackageReader::headerLength - 1) / double(1 << 20);
        double peak = 0;
        const Outcome outcome = bench::inChild<Outcome>([&] { return readPackage(path); }, &peak);
        std::printf("%-52s %9.1f %10.0f %10.2f %8.2f %s, %zu elements, %zu sound files\n", index.name, indexMegabytes,
            peak, (peak - baseline) / indexMegabytes, outcome.seconds, outcome.loaded ? "loaded" : "refused",
            outcome.elements, outcome.files);
    }
    return 0;
}
