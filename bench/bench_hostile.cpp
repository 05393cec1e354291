// Synchronisation answers built to take memory, each read in a fresh process into a fresh store, as it
// would arrive: the peak memory of the process, the time, and what the reader made of it. Then the same
// kind of flood at the largest size any other answer may have, read into a document tree as the other
// answers are read.
#include "Measurements.h"

#include "model/Book.h"
#include "model/LOMacApp.h"
#include "model/Product.h"
#include "platform/store/ObjectContext.h"
#include "server/SyncAnswerReader.h"
#include "server/SyncXMLRequest.h"
#include "server/XMLAnswer.h"
#include "server/XMLAnswerBuffer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace
{

struct Outcome {
    double seconds;
    bool readable;
    size_t products;
};

// A flood: the head, a piece repeated until the answer has the given size, the tail.
void writeFlood(
    const QString& file, const QByteArray& head, const QByteArray& piece, const QByteArray& tail, qint64 size)
{
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write(head);
    const qint64 count = (size - head.size() - tail.size()) / piece.size();
    bench::writeRepeated(out, piece, count);
    out.write(tail);
}

Outcome readAnswer(const QString& file, const QString& store)
{
    platform::Error error;
    auto context = platform::ObjectContext::open(store, LOMacAppModel(), &error);
    XMLAnswerBuffer received = bench::receivedAnswer(file);
    QElapsedTimer timer;
    timer.start();
    SyncAnswerReader reader(context.get());
    const bool readable = reader.read(std::move(received), SyncXMLRequest::libraryAnswerSizeLimit);
    return { timer.nsecsElapsed() / 1e9, readable, reader.products().size() };
}

Outcome readTree(const QString& file)
{
    QFile in(file);
    in.open(QIODevice::ReadOnly);
    const QByteArray received = in.readAll();
    QElapsedTimer timer;
    timer.start();
    const XMLAnswer answer(received);
    return { timer.nsecsElapsed() / 1e9, answer.isReadable(), 0 };
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir dir;
    const QByteArray head = R"(<?xml version="1.0" encoding="UTF-8"?><response success="1">)";
    const QByteArray product = R"(<products><product id="1" type="1"><book id="2">)";
    const struct {
        const char* name;
        QByteArray head, piece, tail;
        qint64 size;
        // Read into a document tree, as every answer but the library is.
        bool tree = false;
    } floods[] = {
        { "empty elements in the root", head, "<a/>", "</response>", 16 << 20 },
        { "empty elements in the root", head, "<a/>", "</response>", 64 << 20 },
        { "empty elements in a book's title", head + product + "<title>", "<a/>",
            "</title></book></product></products></response>", 16 << 20 },
        { "minimal products", head + "<products>", R"(<product id="1" type="1"/>)", "</products></response>",
            48 << 20 },
        { "minimal books of one product", head + R"(<products><product id="1" type="1">)", "<book/>",
            "</product></products></response>", 48 << 20 },
        { "empty elements, another answer", head, "<a/>", "</response>", XMLServerRequest::maximumXMLAnswerSize, true },
    };
    const double baseline = bench::idleChildPeakMegabytes();
    std::printf("hostile synchronisation answers, each read in a fresh process with a fresh store "
                "(an idle process: %.0f MiB)\n",
        baseline);
    std::printf("%-34s %8s %10s %10s %8s %s\n", "flood", "answer", "peak MiB", "peak/size", "seconds", "outcome");
    for (const auto& flood : floods) {
        const QString file = dir.filePath(QStringLiteral("flood"));
        bench::inChild<int>([&] {
            writeFlood(file, flood.head, flood.piece, flood.tail, flood.size);
            return 0;
        });
        double peak = 0;
        const QString store = dir.filePath(QStringLiteral("store"));
        QFile::remove(store);
        const Outcome outcome
            = bench::inChild<Outcome>([&] { return flood.tree ? readTree(file) : readAnswer(file, store); }, &peak);
        std::printf("%-34s %5lldMiB %10.0f %10.1f %8.2f %s, %zu products\n", flood.name,
            static_cast<long long>(flood.size >> 20), peak, (peak - baseline) / double(flood.size >> 20),
            outcome.seconds, outcome.readable ? "read" : "refused", outcome.products);
    }
    return 0;
}
