#include "platform/PaddedText.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryFile>

#include <gtest/gtest.h>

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

// The pages before an offset are given back and the text still reads as the file holds it, also a page that
// was read again after it had been given back.
TEST(PaddedText, PagesGivenBackAreReadAgainFromTheFile)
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
    const char* start = text.text().data() - offset;
    ASSERT_EQ(residentBytesOfMappingAt(start), size);
    // Offsets into the text, each with the whole pages of the file before it.
    const struct {
        size_t offset;
        qint64 pagesBefore;
    } releases[] = { { 0, 0 }, { size_t(page - offset - 1), 0 }, { size_t(page - offset), 1 },
        { size_t(40 * page), 40 }, { size_t(size), 64 }, { size_t(size + page), 64 } };
    for (const auto& release : releases) {
        SCOPED_TRACE(release.offset);
        // The first page is read again before each release.
        EXPECT_EQ(text.text().front(), content[offset]);
        text.release(release.offset);
        const qint64 resident = residentBytesOfMappingAt(start);
        EXPECT_GE(resident, 0);
        EXPECT_LE(resident, size - release.pagesBefore * page);
        expectText(text, content, offset, size - offset);
    }
}
