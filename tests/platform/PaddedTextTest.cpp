#include "platform/PaddedText.h"

#include <QBuffer>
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
