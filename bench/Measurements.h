// What the benchmarks share: the process's memory as the kernel counts it, runs in fresh processes, order
// statistics of timings, and the generated book they read.
#pragma once

#include "server/XMLAnswerBuffer.h"
#include "tools/standin/SampleLibrary.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <type_traits>
#include <vector>

namespace bench
{

// A field of /proc/self/status ("VmRSS", "VmHWM") in MB.
inline double statusMegabytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

inline double residentMegabytes()
{
    return statusMegabytes("VmRSS");
}

// The peak resident size since the last resetPeakResident().
inline double peakResidentMegabytes()
{
    return statusMegabytes("VmHWM");
}

inline void resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        std::fprintf(stderr, "the peak resident size cannot be reset here\n");
}

// Runs the work in a child process and hands back its result and the child's peak resident size in MB:
// every run starts from the same fresh process, as the program does when it starts.
template <typename Result> Result inChild(const std::function<Result()>& work, double* peakMegabytes = nullptr)
{
    static_assert(std::is_trivially_copyable_v<Result>);
    int channel[2];
    if (pipe(channel) != 0)
        std::abort();
    const pid_t child = fork();
    if (child == 0) {
        const Result result = work();
        const bool written = write(channel[1], &result, sizeof result) == ssize_t(sizeof result);
        _exit(written ? 0 : 1);
    }
    Result result {};
    const bool read = ::read(channel[0], &result, sizeof result) == ssize_t(sizeof result);
    int status = 0;
    rusage usage {};
    wait4(child, &status, 0, &usage);
    close(channel[0]);
    close(channel[1]);
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "a measured run failed\n");
    if (peakMegabytes)
        *peakMegabytes = usage.ru_maxrss / 1024.0;
    return result;
}

// The peak resident size of a child that does nothing, in MB: what a fresh process holds before its work.
inline double idleChildPeakMegabytes()
{
    double peak = 0;
    inChild<int>([] { return 0; }, &peak);
    return peak;
}

// Writes the piece that many times, in blocks, for the hostile inputs that repeat one piece up to a size.
inline void writeRepeated(QIODevice& out, const QByteArray& piece, qint64 count)
{
    const QByteArray block = piece.repeated(4096);
    qint64 written = 0;
    for (; written + 4096 <= count; written += 4096)
        out.write(block);
    for (; written < count; ++written)
        out.write(piece);
}

// First touches of memory pages by the process so far.
inline long pageFaultsSoFar()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// What the first touch of a fresh memory page costs here, in microseconds.
inline double pageFaultMicroseconds()
{
    const size_t size = 128 << 20;
    const size_t pageSize = size_t(sysconf(_SC_PAGESIZE));
    QElapsedTimer timer;
    timer.start();
    auto* memory = static_cast<char*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    for (size_t offset = 0; offset < size; offset += pageSize)
        memory[offset] = 1;
    const double microseconds = double(timer.nsecsElapsed()) / 1e3 / double(size / pageSize);
    munmap(memory, size);
    return microseconds;
}

// The value below which that share of the values lie (0.5: the median).
inline double quantile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[size_t(share * double(values.size() - 1) + 0.5)];
}

// One line of timings in milliseconds: how many, their mean, median, 99th percentile and maximum, and the goal.
inline void printTimings(const char* name, int nameWidth, const std::vector<double>& milliseconds, const char* goal)
{
    double sum = 0;
    for (double m : milliseconds)
        sum += m;
    std::printf("%-*s %4zu  mean %6.3f ms  median %6.3f ms  p99 %6.3f ms  max %6.3f ms  %s\n", nameWidth, name,
        milliseconds.size(), sum / double(milliseconds.size()), quantile(milliseconds, 0.5),
        quantile(milliseconds, 0.99), quantile(milliseconds, 1.0), goal);
}

// Runs the event loop until the condition holds; false when it still does not after ten seconds.
inline bool waitUntil(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A synchronisation answer from a file, as the request holds it once it has arrived in network-sized pieces.
inline XMLAnswerBuffer receivedAnswer(const QString& file)
{
    QFile in(file);
    in.open(QIODevice::ReadOnly);
    XMLAnswerBuffer buffer;
    while (!in.atEnd())
        buffer.append(in.read(64 * 1024));
    return buffer;
}

// A book of text pages as the stand-in serves them, written to the path.
inline bool writeBook(const QString& path, int pageCount)
{
    QFile file(path);
    const QByteArray pdf = standin::SampleLibrary::book(
        9001, QStringLiteral("Benkeboka"), QStringLiteral("Ola Nordmann"), QStringLiteral("Bokmål"), pageCount)
                               .pdf;
    return file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size();
}

} // namespace bench
