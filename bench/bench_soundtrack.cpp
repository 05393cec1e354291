// A generated soundtrack package of about 1 GB: 980 sound files of 1 MiB each (the stand-in's recorded speech
// over and over) and a 20 MB index of about 100,000 read-aloud elements on 400 pages. It prints:
// - the index read by SoundpackageReader, with the package's pages dropped from the system's file cache
//   (cold) and left in it (warm): the time, the process's peak resident size during the read above its
//   resident size before it, and what the records read hold after it; the same for the tree reader it
//   replaced (QJsonDocument, kept in the tests as their reference), in the same rounds;
// - the index's text alone made readable, warm: read into memory of its own as the reader does, and mapped
//   from the package file as the reader did before (a file cut short under a mapping ends the program), with
//   the first touches of memory pages each takes;
// - the viewer window loading the package as it does when a download ends (read, elements grouped by page),
//   with the memory it then holds;
// - activating an element through the page view until its player is started, and until the audio output
//   has taken its first buffer (the output's processed time above zero), once with the sound file read from
//   the package (another sound file each time, its pages dropped from the file cache) and once with the sound
//   file the window kept from the element before.
// Run it under scripts/with-pulse-null.sh for an audio output.
#include "Measurements.h"
#include "SignedInReader.h"
#include "tests/viewer/SoundpackageIndexTree.h"

#include "app/AppDelegate.h"
#include "app/FileManager.h"
#include "app/StateManager.h"
#include "model/Book.h"
#include "model/EntityDescriptionWithEmptyStrings.h"
#include "model/Product.h"
#include "model/User.h"
#include "platform/PaddedText.h"
#include "platform/audio/AudioPlayer.h"
#include "platform/store/ObjectContext.h"
#include "viewer/BookViewerWindowController.h"
#include "viewer/ModPDFView.h"
#include "viewer/SoundpackageReader.h"
#include "windows/MainWindowWindowController.h"

#include <QApplication>
#include <QAudioDevice>
#include <QElapsedTimer>
#include <QFile>
#include <QMediaDevices>
#include <QTemporaryDir>

#include <simdjson.h>

#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{

constexpr int soundFiles = 980;
constexpr qint64 soundFileBytes = 1 << 20;
constexpr qint64 indexBytes = 20 << 20;
constexpr int elementsPerPage = 250;
constexpr int elementsPerSoundFile = 100;
constexpr int rounds = 5;
constexpr int activations = 10;

// The pages of the file leave the system's file cache: the next read comes from the disk.
void dropFromFileCache(const QString& path)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return;
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
}

QByteArray elementJson(int number)
{
    const int line = number % elementsPerPage;
    const double y = 780 - (line % 50) * 14.5;
    const double begin = (number % elementsPerSoundFile) * 2.0;
    return QStringLiteral("{\"id\":\"e%1\",\"pageNumber\":\"%2\",\"boxes\":[\"72.00 %3 540.00 %4\",\"72.00 %5 %6 %3\"],"
                          "\"soundFileId\":\"s%7\",\"soundFileBegin\":%8,\"soundFileEnd\":%9,\"gaplessToFollow\":%10}")
        .arg(number, 6, 10, QLatin1Char('0'))
        .arg(number / elementsPerPage + 1)
        .arg(y, 0, 'f', 2)
        .arg(y + 12, 0, 'f', 2)
        .arg(y - 12, 0, 'f', 2)
        .arg(double(100 + line), 0, 'f', 2)
        .arg((number / elementsPerSoundFile) % soundFiles, 4, 10, QLatin1Char('0'))
        .arg(begin + 0.25, 0, 'f', 2)
        .arg(begin + 1.75, 0, 'f', 2)
        .arg(number % 3 == 0 ? 0 : 1)
        .toUtf8();
}

// Writes the package; returns the length of its index.
qint64 writePackage(const QString& path, int& elementCount)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    const QByteArray speech = standin::SampleLibrary::speechRecording();
    QByteArray soundFile;
    while (soundFile.size() < soundFileBytes)
        soundFile += speech;
    soundFile.truncate(soundFileBytes);

    const qint64 indexOffset = SoundpackageReader::headerLength + soundFiles * soundFileBytes;
    QByteArray header(SoundpackageReader::headerLength, '\0');
    const QByteArray field = QByteArray::number(indexOffset).rightJustified(256, '0');
    header.replace(int(SoundpackageReader::indexOffsetFieldStart), field.size(), field);
    file.write(header);
    for (int i = 0; i < soundFiles; ++i)
        file.write(soundFile);

    QByteArray files = "],\"files\":[";
    for (int i = 0; i < soundFiles; ++i)
        files += QStringLiteral("%1{\"id\":\"s%2\",\"offset\":%3,\"filesize\":%4}")
                     .arg(i ? QStringLiteral(",") : QString())
                     .arg(i, 4, 10, QLatin1Char('0'))
                     .arg(SoundpackageReader::headerLength + i * soundFileBytes)
                     .arg(soundFileBytes)
                     .toUtf8();
    files += "]}";
    QByteArray index = "{\"pdfContentElements\":[";
    index.reserve(indexBytes + 4096);
    elementCount = 0;
    while (index.size() + files.size() < indexBytes) {
        if (elementCount)
            index += ',';
        index += elementJson(elementCount++);
    }
    index += files;
    file.write(index);
    return file.flush() ? index.size() : 0;
}

struct Load {
    double milliseconds = 0;
    double peakGrowthMegabytes = 0;
    // What the records read hold once the read is over.
    double heldMegabytes = 0;
    // First touches of memory pages during the read.
    long pageFaults = 0;
};

// The index as the tree reader read it: the whole text, then the tree, then the records.
SoundpackageReader::Result readWithTree(QFile& package)
{
    package.seek(SoundpackageReader::indexOffsetFieldStart);
    const qint64 indexOffset = SoundpackageReader::indexOffsetFromField(
        package.read(SoundpackageReader::headerLength - SoundpackageReader::indexOffsetFieldStart));
    package.seek(indexOffset);
    std::optional<SoundpackageIndex> index = soundpackage_index_tree::read(package.read(package.size() - indexOffset));
    if (!index)
        return { SoundpackageReader::Outcome::NoIndex, {} };
    return { SoundpackageReader::Outcome::Loaded, std::move(*index) };
}

Load readIndex(const QString& path, bool cold, bool withTree)
{
    if (cold)
        dropFromFileCache(path);
    // What earlier rounds freed goes back to the system, so that this round's peak is its own.
    malloc_trim(0);
    const double before = bench::residentMegabytes();
    bench::resetPeakResident();
    const long faults = bench::pageFaultsSoFar();
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const SoundpackageReader::Result result = withTree ? readWithTree(file) : SoundpackageReader::read(file);
    const double milliseconds = double(timer.nsecsElapsed()) / 1e6;
    const double peak = bench::peakResidentMegabytes() - before;
    const long pageFaults = bench::pageFaultsSoFar() - faults;
    if (result.outcome != SoundpackageReader::Outcome::Loaded)
        std::printf("the generated package did not load\n");
    malloc_trim(0);
    return { milliseconds, peak, bench::residentMegabytes() - before, pageFaults };
}

void printLoads(const char* name, const std::vector<Load>& loads, double indexMegabytes, double faultMicroseconds)
{
    std::vector<double> times, growths, faults, held;
    for (const Load& load : loads) {
        times.push_back(load.milliseconds);
        growths.push_back(load.peakGrowthMegabytes);
        faults.push_back(double(load.pageFaults) * faultMicroseconds / 1e3);
        held.push_back(load.heldMegabytes);
    }
    const double growth = *std::max_element(growths.begin(), growths.end());
    std::printf("%-36s median %7.1f ms (of it %.0f ms first touches of memory), max %7.1f ms; peak memory +%.1f MB "
                "(%.2f x the index), records +%.1f MB\n",
        name, bench::quantile(times, 0.5), bench::quantile(faults, 0.5), *std::max_element(times.begin(), times.end()),
        growth, growth / indexMegabytes, bench::quantile(held, 0.5));
}

// The index's text made readable, in milliseconds, with the first touches of memory pages it took.
struct TextRead {
    double milliseconds = 0;
    long pageFaults = 0;
};

TextRead readText(const QString& path, qint64 indexOffset, qint64 indexLength, bool mapped)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const long faults = bench::pageFaultsSoFar();
    QElapsedTimer timer;
    timer.start();
    if (mapped) {
        const qint64 pageSize = sysconf(_SC_PAGESIZE);
        const qint64 start = indexOffset / pageSize * pageSize;
        const size_t span = size_t(indexOffset - start + indexLength);
        void* mapping = mmap(nullptr, span, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.handle(), start);
        const double milliseconds = double(timer.nsecsElapsed()) / 1e6;
        if (mapping != MAP_FAILED)
            munmap(mapping, span);
        return { milliseconds, bench::pageFaultsSoFar() - faults };
    }
    const platform::PaddedText text(file, indexOffset, indexLength, simdjson::SIMDJSON_PADDING);
    const double milliseconds = double(timer.nsecsElapsed()) / 1e6;
    if (!text.isReadable())
        std::printf("the index text could not be read\n");
    return { milliseconds, bench::pageFaultsSoFar() - faults };
}

void printTextReads(const char* name, const std::vector<TextRead>& reads)
{
    std::vector<double> times, faults;
    for (const TextRead& read : reads) {
        times.push_back(read.milliseconds);
        faults.push_back(double(read.pageFaults));
    }
    std::printf("%-36s median %7.2f ms, max %7.2f ms; %.0f first touches of memory pages\n", name,
        bench::quantile(times, 0.5), *std::max_element(times.begin(), times.end()), bench::quantile(faults, 0.5));
}

struct Activation {
    double startedMilliseconds = 0;
    double firstBufferMilliseconds = -1;
};

Activation activate(BookViewerWindowController* viewer, const PdfContentElement& element, bool withOutput)
{
    QElapsedTimer timer;
    timer.start();
    viewer->pdfView()->setActiveContentElement(&element);
    Activation activation;
    activation.startedMilliseconds = double(timer.nsecsElapsed()) / 1e6;
    platform::AudioPlayer* player = viewer->soundtrackAudioPlayer();
    if (withOutput && player && bench::waitUntil([&] { return player->currentTime() > element.soundFileBegin; }))
        activation.firstBufferMilliseconds = double(timer.nsecsElapsed()) / 1e6;
    viewer->stopSoundtrackAudioPlayerIfPlaying(false);
    // The output released by the stop goes before the next round.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 50)
        QApplication::processEvents();
    return activation;
}

void printActivations(const char* name, const std::vector<Activation>& activations)
{
    std::vector<double> started, firstBuffer;
    for (const Activation& activation : activations) {
        started.push_back(activation.startedMilliseconds);
        if (activation.firstBufferMilliseconds >= 0)
            firstBuffer.push_back(activation.firstBufferMilliseconds);
    }
    std::printf("%-36s started: median %6.1f ms, max %6.1f ms", name, bench::quantile(started, 0.5),
        *std::max_element(started.begin(), started.end()));
    if (firstBuffer.empty())
        std::printf("; first buffer: no audio output\n");
    else
        std::printf("; first buffer: median %6.1f ms, max %6.1f ms\n", bench::quantile(firstBuffer, 0.5),
            *std::max_element(firstBuffer.begin(), firstBuffer.end()));
}

} // namespace

int main(int argc, char** argv)
{
    bench::SignedInReader reader(argc, argv);
    AppDelegate& delegate = reader.delegate;
    MainWindowWindowController* library = reader.library;

    platform::ObjectContext* context = delegate.managedObjectContext();
    auto* product = static_cast<Product*>(context->insertNewObject(Product::entityName));
    product->fillWithEmptyStrings();
    product->setDbid(500);
    product->setType(1);
    product->setTitle(QStringLiteral("Lydboka"));
    auto* book = insertNewObjectWithEmptyStrings<Book>(context);
    book->setDbid(5001);
    book->setLanguage(QStringLiteral("Bokmål"));
    book->setDefaultPage(1);
    book->setParentProduct(product);
    product->setOwner(delegate.stateManager()->loggedInUser());
    bench::writeBook(delegate.fileManager()->bookFileURLForBook(book).toLocalFile(), 2);
    book->setDownloaded(true);

    const QString path = delegate.fileManager()->soundpackageURLForBook(book, 1).toLocalFile();
    int elementCount = 0;
    QElapsedTimer generation;
    generation.start();
    const qint64 indexLength = writePackage(path, elementCount);
    if (indexLength == 0) {
        std::printf("the package could not be written\n");
        return 1;
    }
    const double indexMegabytes = double(indexLength) / 1048576.0;
    std::printf("package %.0f MB with an index of %.1f MB: %d elements on %d pages, %d sound files (written in "
                "%.1f s)\n",
        double(QFile(path).size()) / 1048576.0, indexMegabytes, elementCount,
        (elementCount + elementsPerPage - 1) / elementsPerPage, soundFiles, double(generation.elapsed()) / 1e3);

    const double faultMicroseconds = bench::pageFaultMicroseconds();
    std::printf("first touch of a memory page here: %.2f us\n", faultMicroseconds);
    std::vector<Load> cold, warm, treeCold, treeWarm;
    for (int round = 0; round < rounds; ++round) {
        treeCold.push_back(readIndex(path, true, true));
        cold.push_back(readIndex(path, true, false));
        treeWarm.push_back(readIndex(path, false, true));
        warm.push_back(readIndex(path, false, false));
    }
    printLoads("index read, cold, tree reader", treeCold, indexMegabytes, faultMicroseconds);
    printLoads("index read, cold", cold, indexMegabytes, faultMicroseconds);
    printLoads("index read, warm, tree reader", treeWarm, indexMegabytes, faultMicroseconds);
    printLoads("index read, warm", warm, indexMegabytes, faultMicroseconds);
    const qint64 indexOffset = QFile(path).size() - indexLength;
    std::vector<TextRead> copied, mapped;
    for (int round = 0; round < 3 * rounds; ++round) {
        copied.push_back(readText(path, indexOffset, indexLength, false));
        mapped.push_back(readText(path, indexOffset, indexLength, true));
    }
    printTextReads("index text into memory, warm", copied);
    printTextReads("index text mapped as before, warm", mapped);

    // The window opens while the package is out of sight, and loads it as after a download.
    QFile::rename(path, path + QStringLiteral(".aside"));
    book->setLatestElementSetVersion(1);
    book->setLatestElementSetFilesize(qint32(QFile(path + QStringLiteral(".aside")).size()));
    library->openProduct(product, false);
    BookViewerWindowController* viewer = library->bookViewerWindowControllers().front();
    bench::waitUntil([&] { return viewer->pdfDocument() != nullptr; });
    QFile::rename(path + QStringLiteral(".aside"), path);
    dropFromFileCache(path);
    malloc_trim(0);
    const double before = bench::residentMegabytes();
    bench::resetPeakResident();
    QElapsedTimer timer;
    timer.start();
    viewer->loadSoundpackageData();
    const double loadMilliseconds = double(timer.nsecsElapsed()) / 1e6;
    const double peak = bench::peakResidentMegabytes() - before;
    malloc_trim(0);
    const double held = bench::residentMegabytes() - before;
    const size_t loaded = viewer->soundtrackPdfContentElements() ? viewer->soundtrackPdfContentElements()->size() : 0;
    std::printf("%-36s %7.1f ms; peak memory +%.1f MB (%.2f x the index), held +%.1f MB; %zu elements on %lld "
                "pages\n",
        "window load, cold", loadMilliseconds, peak, peak / indexMegabytes, held, loaded,
        qint64(viewer->pdfView()->pdfContentElementsPerPage().size()));
    if (loaded == 0)
        return 1;

    const bool withOutput = !QMediaDevices::defaultAudioOutput().isNull();
    const std::vector<PdfContentElement>& elements = *viewer->soundtrackPdfContentElements();
    std::vector<Activation> uncached, cached;
    for (int round = 0; round < activations; ++round) {
        // Another sound file each round, far apart in the package.
        const PdfContentElement& element = elements[size_t(round * 97 + 5) * elementsPerSoundFile % elements.size()];
        dropFromFileCache(path);
        uncached.push_back(activate(viewer, element, withOutput));
        cached.push_back(activate(viewer, element, withOutput));
    }
    printActivations("activation, sound file read", uncached);
    printActivations("activation, sound file kept", cached);

    viewer->performClose();
    bench::forgetBenchUser();
    return 0;
}
