#include "platform/PaddedText.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <unistd.h>

namespace
{

constexpr size_t padding = 64;

QByteArray bytes(qint64 size)
{
    QByteArray out(size, '\0');
    for (qint64 i = 0; i < size; ++i)
        out[i] = char('a' + i % 26);
    return out;
}

// Every byte the text says may be read is read: past the end of a mapping this faults.
void expectText(const platform::PaddedText& text, const QByteArray& content, qint64 offset, qint64 length)
{
    ASSERT_TRUE(text.isReadable());
    EXPECT_EQ(QByteArray(text.text().data(), qsizetype(text.text().size())), content.mid(offset, length));
    EXPECT_GE(text.readable(), size_t(length) + padding);
    unsigned sum = 0;
    for (size_t i = 0; i < text.readable(); ++i)
        sum += uchar(text.text().data()[i]);
    EXPECT_GT(sum, 0u);
}

} // namespace

// The end of the text where the padding stays in the file's last page, where it runs past it, and where the
// text ends right at a page's end; the start on a page's start and off it.
TEST(PaddedText, TheRunAndItsPaddingCanBeReadWhereverThePagesEnd)
{
    const qint64 page = sysconf(_SC_PAGESIZE);
    const qint64 fileSizes[] = { 3 * page, 3 * page - 1, 3 * page - qint64(padding) + 1, 3 * page + 1, 600 };
    const qint64 offsets[] = { 0, 1, 512, page, page + 3 };
    for (const qint64 size : fileSizes) {
        const QByteArray content = bytes(size);
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        ASSERT_EQ(file.write(content), size);
        ASSERT_TRUE(file.flush());
        QBuffer buffer;
        buffer.setData(content);
        buffer.open(QIODevice::ReadOnly);
        for (const qint64 offset : offsets) {
            if (offset >= size)
                continue;
            SCOPED_TRACE(QStringLiteral("size %1, offset %2").arg(size).arg(offset).toStdString());
            expectText(platform::PaddedText(file, offset, size - offset, padding), content, offset, size - offset);
            expectText(platform::PaddedText(buffer, offset, size - offset, padding), content, offset, size - offset);
        }
    }
}

// Bytes the device does not hold are no text, mapped or read.
TEST(PaddedText, ARunPastTheEndOfTheDeviceIsNotReadable)
{
    const QByteArray content = bytes(5000);
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(content);
    file.flush();
    EXPECT_FALSE(platform::PaddedText(file, 100, 5000, padding).isReadable());
    QBuffer buffer;
    buffer.setData(content);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_FALSE(platform::PaddedText(buffer, 100, 5000, padding).isReadable());
}

namespace
{

// What the process holds in memory of the mapping that holds the address, as the kernel counts it.
qint64 residentBytesOfMappingAt(const char* address)
{
    QFile maps(QStringLiteral("/proc/self/smaps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    bool inMapping = false;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> range = line.split(' ').value(0).split('-');
        if (range.size() == 2) {
            bool startRead = false, endRead = false;
            const quintptr start = range[0].toULongLong(&startRead, 16);
            const quintptr end = range[1].toULongLong(&endRead, 16);
            if (startRead && endRead)
                inMapping = start <= quintptr(address) && quintptr(address) < end;
        } else if (inMapping && line.startsWith("Rss:")) {
            return line.mid(4).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
    }
    return -1;
}

} // namespace

// The whole pages of memory before an offset go back to the system, whatever the offset of the text in the
// file; what follows them reads as the file holds it.
TEST(PaddedText, PagesPassedGoBackToTheSystemAndTheRestReadsAsTheFileHoldsIt)
{
    const qint64 page = sysconf(_SC_PAGESIZE);
    const qint64 size = 64 * page;
    const QByteArray content = bytes(size);
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    ASSERT_EQ(file.write(content), size);
    ASSERT_TRUE(file.flush());
    const qint64 offset = page / 2;
    platform::PaddedText text(file, offset, size - offset, padding);
    ASSERT_TRUE(text.isReadable());
    const char* start = text.text().data();
    const qint64 held = residentBytesOfMappingAt(start);
    ASSERT_GE(held, size - offset);
    // Offsets into the text, each with the whole pages of memory before it.
    const struct {
        size_t offset;
        qint64 pagesBefore;
    } releases[] = { { 0, 0 }, { size_t(page - 1), 0 }, { size_t(page), 1 }, { size_t(40 * page + 5), 40 },
        { size_t(size - offset), (size - offset) / page }, { size_t(size + page), (size - offset) / page } };
    for (const auto& release : releases) {
        SCOPED_TRACE(release.offset);
        text.release(release.offset);
        const qint64 resident = residentBytesOfMappingAt(start);
        EXPECT_GE(resident, 0);
        EXPECT_LE(resident, held - release.pagesBefore * page);
        const qint64 kept = release.pagesBefore * page;
        EXPECT_EQ(QByteArray(start + kept, qsizetype(text.text().size()) - kept), content.mid(offset + kept));
    }
}

// The text is the file's bytes as they were read: a file cut short afterwards, as a copy over it or a sync
// tool may do, changes nothing of it, and every byte that may be read still reads.
TEST(PaddedText, AFileCutShortAfterTheReadLeavesTheTextAsItWasRead)
{
    const qint64 page = sysconf(_SC_PAGESIZE);
    const qint64 size = 64 * page + 100;
    const QByteArray content = bytes(size);
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    ASSERT_EQ(file.write(content), size);
    ASSERT_TRUE(file.flush());
    const qint64 offset = 700;
    const platform::PaddedText text(file, offset, size - offset, padding);
    ASSERT_TRUE(file.resize(page));
    expectText(text, content, offset, size - offset);
}

// A file cut short by another thread while a large run of it is read, sooner or later: the run is not
// readable, or it is read whole as it was before. The file is cut at a page's end, where the system drops
// whole pages of its cache and zeroes none.
TEST(PaddedText, AFileCutShortDuringTheReadIsUnreadableOrReadWhole)
{
    const qint64 page = sysconf(_SC_PAGESIZE);
    const qint64 size = qint64(32) << 20;
    const QByteArray content = bytes(size);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("file"));
    for (const int delayMicroseconds : { 0, 300, 1000, 3000, 10000, 30000 }) {
        SCOPED_TRACE(delayMicroseconds);
        {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(out.write(content), size);
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        std::thread cutter([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds));
            ::truncate(QFile::encodeName(path).constData(), size / 2 / page * page);
        });
        const platform::PaddedText text(file, 0, size, padding);
        cutter.join();
        if (text.isReadable())
            expectText(text, content, 0, size);
    }
}
