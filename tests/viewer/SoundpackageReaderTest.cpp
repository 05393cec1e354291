#include "viewer/SoundpackageReader.h"
#include "tests/support/QtPrinters.h"
#include "tests/viewer/PackageBytes.h"

#include <QBuffer>
#include <QFile>
#include <QJsonValue>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <limits>
#include <thread>

#include <unistd.h>

using Outcome = SoundpackageReader::Outcome;
using namespace package_bytes;

namespace
{

const QByteArray emptyIndex = indexJson({}, {});

SoundpackageReader::Result readBytes(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return SoundpackageReader::read(buffer);
}

// A package on a device whose reads fail from a byte on.
class FailingDevice : public QBuffer
{
public:
    FailingDevice(const QByteArray& bytes, qint64 failFrom)
        : m_failFrom(failFrom)
    {
        setData(bytes);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

protected:
    qint64 readData(char* data, qint64 length) override
    {
        if (pos() + length > m_failFrom)
            return -1;
        return QBuffer::readData(data, length);
    }

private:
    qint64 m_failFrom;
};

SoundpackageIndex parsed(const QJsonArray& elements, const QJsonArray& files = {})
{
    std::optional<SoundpackageIndex> result = SoundpackageReader::parseIndex(indexJson(elements, files));
    EXPECT_TRUE(result.has_value());
    return result.value_or(SoundpackageIndex {});
}

} // namespace

TEST(SoundpackageReader, TheHeaderNamesTheIndexOrTheFileIsNoPackage)
{
    const QByteArray justLongEnough = withIndex("{}").left(headerLength + 1);
    struct Case {
        const char* name;
        QByteArray bytes;
        Outcome outcome;
    } cases[] = {
        { "index offset 512", withIndex(emptyIndex), Outcome::Loaded },
        { "index offset 511", withField("511", QByteArray(1, ' ') + emptyIndex), Outcome::NotAPackage },
        { "index offset 0", withField("0", emptyIndex), Outcome::NotAPackage },
        { "index offset equal to the length", withField("600", QByteArray(600 - headerLength, ' ')),
            Outcome::NotAPackage },
        { "index offset past the end", withField("100000", emptyIndex), Outcome::NotAPackage },
        { "a header and nothing else", withField("512", {}), Outcome::NotAPackage },
        { "a file under 512 bytes", withIndex(emptyIndex).left(400), Outcome::NotAPackage },
        { "an empty file", QByteArray(), Outcome::NotAPackage },
        { "zero-padded field", withField(QByteArray("512").rightJustified(256, '0'), emptyIndex), Outcome::Loaded },
        { "field with spaces around", withField("  512  ", emptyIndex), Outcome::Loaded },
        { "field not ASCII", withField("512\xc3\xa6", emptyIndex), Outcome::NotAPackage },
        { "field not whole", withField("512.0", emptyIndex), Outcome::NotAPackage },
        { "field negative", withField("-512", emptyIndex), Outcome::NotAPackage },
        // 2^32 + 512: a 32-bit wrap would make it 512.
        { "field beyond 32 bits", withField("4294967808", emptyIndex), Outcome::NotAPackage },
        { "field of text", withField("index", emptyIndex), Outcome::NotAPackage },
        { "one byte of index that is no JSON", justLongEnough, Outcome::NoIndex },
        { "index not JSON", withIndex("{\"files\": ["), Outcome::NoIndex },
        { "index an array", withIndex("[]"), Outcome::NoIndex },
        { "index without files", withIndex("{\"pdfContentElements\": []}"), Outcome::NoIndex },
        { "files not an array", withIndex("{\"pdfContentElements\": [], \"files\": {}}"), Outcome::NoIndex },
        { "elements a text", withIndex("{\"pdfContentElements\": \"\", \"files\": []}"), Outcome::NoIndex },
        { "trailing garbage", withIndex(emptyIndex + "x"), Outcome::NoIndex },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readBytes(c.bytes).outcome, c.outcome);
    }
}

// A read that fails says nothing about the file: it must not be taken for a file that is no package.
TEST(SoundpackageReader, AReadThatFailsIsNoVerdictOnThePackage)
{
    const QByteArray good = withIndex(emptyIndex);
    for (qint64 failFrom : { qint64(0), qint64(300), qint64(headerLength + 3) }) {
        SCOPED_TRACE(failFrom);
        FailingDevice device(good, failFrom);
        EXPECT_EQ(SoundpackageReader::read(device).outcome, Outcome::Unreadable);
    }
}

// A package cut short by another program while its index is read (a copy over it, a sync tool), sooner or
// later in the read: the package is unreadable, or its index is read whole as it was; never a signal. Cut
// before the read begins, what is left of it is no index.
TEST(SoundpackageReader, APackageCutShortWhileItsIndexIsReadIsUnreadableOrReadWhole)
{
    const QByteArray element = R"({"id":"e001234","pageNumber":"123","boxes":["72.00 614.50 540.00 626.50",)"
                               R"("72.00 602.50 323.00 614.50"],"soundFileId":"s","soundFileBegin":18.25,)"
                               R"("soundFileEnd":19.75,"gaplessToFollow":1})";
    const qsizetype count = (qsizetype(24) << 20) / (element.size() + 1);
    QByteArray index = R"({"files":[{"id":"s","offset":512,"filesize":1}],"pdfContentElements":[)";
    index.reserve(index.size() + count * (element.size() + 1) + 2);
    for (qsizetype i = 0; i < count; ++i)
        index.append(element).append(',');
    index.chop(1);
    index += "]}";
    const QByteArray bytes = withIndex(index, "x");
    const qint64 page = sysconf(_SC_PAGESIZE);
    QTemporaryDir folder;
    const QString path = folder.filePath("package");
    for (const int delayMilliseconds : { 0, 2, 5, 20, 60, 150 }) {
        SCOPED_TRACE(delayMilliseconds);
        {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(out.write(bytes), bytes.size());
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        std::thread cutter([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMilliseconds));
            ::truncate(QFile::encodeName(path).constData(), bytes.size() / 2 / page * page);
        });
        const SoundpackageReader::Result result = SoundpackageReader::read(file);
        cutter.join();
        if (result.outcome == Outcome::Loaded) {
            EXPECT_EQ(qsizetype(result.index.pdfContentElements.size()), count);
        } else {
            EXPECT_TRUE(result.outcome == Outcome::Unreadable || result.outcome == Outcome::NoIndex);
        }
    }
}

// Over the cap the index is not read at all: a sparse file stands for a huge package.
TEST(SoundpackageReader, AnIndexOverTheCapIsNotRead)
{
    QTemporaryDir folder;
    QFile file(folder.filePath("package"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.write(withIndex(emptyIndex));
    ASSERT_TRUE(file.resize(headerLength + SoundpackageReader::maximumIndexLength + 1));
    file.seek(0);
    EXPECT_EQ(SoundpackageReader::read(file).outcome, Outcome::NoIndex);
    EXPECT_LT(file.pos(), headerLength + 1);
}

// Every entry of the elements array and of its elements' boxes arrays counts toward the records an index may
// make, and so does every entry of the sound files array on its own: one past the limit refuses the index
// before the records are made. Entries of no object or box string count too: space is taken for them.
TEST(SoundpackageReader, AnIndexOfMoreRecordsThanTheLimitIsNotLoaded)
{
    const qint64 limit = SoundpackageReader::mostRecords;
    // An array's text: what comes first, then an entry given so many times, then the last entry.
    struct Entries {
        QByteArray first;
        QByteArray entry;
        qint64 count = 0;
        QByteArray last;
    };
    // Written in place into one package: copies of millions of entries take longer here than reading them.
    const auto package = [](const Entries& elements, const Entries& files) {
        QByteArray bytes = withIndex({});
        bytes.reserve(bytes.size() + 64 + (elements.entry.size() + 1) * elements.count
            + (files.entry.size() + 1) * files.count + elements.first.size() + elements.last.size() + files.first.size()
            + files.last.size());
        const auto append = [&bytes](const Entries& entries) {
            bytes += entries.first;
            for (qint64 i = 0; i < entries.count; ++i)
                bytes.append(entries.entry).append(',');
            bytes += entries.last;
        };
        bytes += "{\"pdfContentElements\": [";
        append(elements);
        bytes += "], \"files\": [";
        append(files);
        return bytes += "]}";
    };
    struct Case {
        const char* name;
        Entries elements;
        Entries files;
        Outcome outcome;
        size_t elementsLoaded;
        size_t filesLoaded;
    } cases[] = {
        { "elements and sound files at the limit, boxes given again counting as given last",
            { "", "0", limit - 2, R"({"boxes": ["1 2 3 4"], "boxes": [0]})" }, { "", "0", limit - 1, "{}" },
            Outcome::Loaded, 1, 1 },
        { "elements one past it", { "", "0", limit - 2, R"({"boxes": [0, 0]})" }, {}, Outcome::NoIndex, 0, 0 },
        { "empty elements one past it", { "", "{}", limit, "{}" }, {}, Outcome::NoIndex, 0, 0 },
        { "boxes of one element one past it", { R"({"boxes": [)", R"("")", limit - 1, R"(""]})" }, {}, Outcome::NoIndex,
            0, 0 },
        { "empty sound files one past it", {}, { "", "{}", limit, "{}" }, Outcome::NoIndex, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SoundpackageReader::Result result = readBytes(package(c.elements, c.files));
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.index.pdfContentElements.size(), c.elementsLoaded);
        EXPECT_EQ(result.index.files.size(), c.filesLoaded);
    }
}

TEST(SoundpackageReader, ElementsTakeTheirMembersOnlyInTheirOwnFormsAndKeepTheirPlaceInTheIndex)
{
    const SoundpackageIndex index = parsed({
        QJsonObject { { "id", "e1" }, { "pageNumber", "2" }, { "boxes", QJsonArray { "10 20 5 40", 5, "1 2 3" } },
            { "soundFileId", "s1" }, { "soundFileBegin", 1.5 }, { "soundFileEnd", "2.25" }, { "gaplessToFollow", 1 } },
        "not an element",
        QJsonObject { { "id", 7 }, { "pageNumber", 2 }, { "boxes", "10 20 5 40" }, { "soundFileId", QJsonValue() },
            { "soundFileBegin", true }, { "gaplessToFollow", "1" } },
        42,
        QJsonObject {},
    });
    ASSERT_EQ(index.pdfContentElements.size(), 3u);
    const PdfContentElement& first = index.pdfContentElements[0];
    EXPECT_EQ(first.position, 0);
    EXPECT_EQ(first.id, QString("e1"));
    EXPECT_EQ(first.pageNumber, QString("2"));
    ASSERT_EQ(first.boxes.size(), 3u);
    EXPECT_EQ(first.boxes[0], QRectF(5, 20, 5, 20));
    EXPECT_TRUE(first.boxes[1].isNull());
    EXPECT_TRUE(first.boxes[2].isNull());
    EXPECT_EQ(first.soundFileId, QString("s1"));
    EXPECT_DOUBLE_EQ(first.soundFileBegin, 1.5);
    EXPECT_DOUBLE_EQ(first.soundFileEnd, 2.25);
    EXPECT_TRUE(first.gaplessToFollow);

    const PdfContentElement& second = index.pdfContentElements[1];
    EXPECT_EQ(second.position, 1);
    EXPECT_FALSE(second.id);
    EXPECT_FALSE(second.pageNumber);
    EXPECT_TRUE(second.boxes.empty());
    EXPECT_FALSE(second.soundFileId);
    EXPECT_EQ(second.soundFileBegin, 0);
    EXPECT_TRUE(second.gaplessToFollow);
    EXPECT_EQ(index.pdfContentElements[2].position, 2);
}

TEST(SoundpackageReader, TimesThatAreNoPlaceInASoundCountAsAbsent)
{
    struct Case {
        QJsonValue value;
        double seconds;
    } cases[] = {
        { 0.25, 0.25 },
        { "3.5", 3.5 },
        { " 4e1 s", 40 },
        { 1e6, 1e6 },
        { "1e999", 0 },
        { "-1e999", 0 },
        { "nan", 0 },
        { "inf", 0 },
        { -0.5, 0 },
        { 1e7, 0 },
        { "abc", 0 },
        { QJsonValue(true), 0 },
        { QJsonArray { 1 }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QJsonDocument(QJsonArray { c.value }).toJson(QJsonDocument::Compact).toStdString());
        const SoundpackageIndex index
            = parsed({ QJsonObject { { "soundFileBegin", c.value }, { "soundFileEnd", c.value } } });
        ASSERT_EQ(index.pdfContentElements.size(), 1u);
        EXPECT_EQ(index.pdfContentElements[0].soundFileBegin, c.seconds);
        EXPECT_EQ(index.pdfContentElements[0].soundFileEnd, c.seconds);
    }
}

// Numbers written with more digits than a double holds read as the nearest double, whatever their integer part.
TEST(SoundpackageReader, TimesOfManyDigitsReadAsTheirNearestNumber)
{
    const char* const numbers[] = {
        "0.388888888888888888888888888888888888888888888888888888888888888888888888888888888881",
        "0.3888888888888888888888888",
        "0.00000000000000000000012345678901234567890123",
        "1.3888888888888888888888888888888888888888888888888888888888888888888888888888888888",
        "123.4567890123456789012345e-2",
        "0.12345678901234567",
    };
    for (const char* number : numbers) {
        SCOPED_TRACE(number);
        const std::optional<SoundpackageIndex> index = SoundpackageReader::parseIndex(
            QByteArray(R"({"files": [], "pdfContentElements": [{"soundFileEnd": )") + number + "}]}");
        ASSERT_TRUE(index);
        ASSERT_EQ(index->pdfContentElements.size(), 1u);
        EXPECT_EQ(index->pdfContentElements[0].soundFileEnd, std::strtod(number, nullptr));
    }
}

TEST(SoundpackageReader, OnlyOneTakenAsAnIntegerFollowsWithoutAPause)
{
    const QJsonValue gapless[] = { 1, 1.9, "1", "01", " 1 second", "1.5" };
    const QJsonValue paused[] = { 0, 2, 0.99, -1, "2", "x1", QJsonValue(true), QJsonValue() };
    for (const QJsonValue& value : gapless)
        EXPECT_TRUE(parsed({ QJsonObject { { "gaplessToFollow", value } } }).pdfContentElements[0].gaplessToFollow)
            << QJsonDocument(QJsonArray { value }).toJson().toStdString();
    for (const QJsonValue& value : paused)
        EXPECT_FALSE(parsed({ QJsonObject { { "gaplessToFollow", value } } }).pdfContentElements[0].gaplessToFollow)
            << QJsonDocument(QJsonArray { value }).toJson().toStdString();
}

TEST(SoundpackageReader, OffsetsAndSizesOutOfRangeOrNotWholeAreRefusedNotWrapped)
{
    struct Case {
        QJsonValue value;
        std::optional<qint32> taken;
    } cases[] = {
        { 0, 0 },
        { 600, 600 },
        { "600", 600 },
        { " 600 ", 600 },
        { 2147483647.0, std::numeric_limits<qint32>::max() },
        { 2147483648.0, std::nullopt },
        { 4294967896.0, std::nullopt }, // 2^32 + 600
        { "4294967896", std::nullopt },
        { 600.5, std::nullopt },
        { "600.0", std::nullopt },
        { -1, std::nullopt },
        { "-600", std::nullopt },
        { 1e300, std::nullopt },
        { QJsonValue(true), std::nullopt },
        { QJsonValue(), std::nullopt },
        { QJsonObject {}, std::nullopt },
    };
    for (const Case& c : cases) {
        const QByteArray shown = QJsonDocument(QJsonArray { c.value }).toJson(QJsonDocument::Compact);
        SCOPED_TRACE(shown.toStdString());
        const SoundpackageIndex index
            = parsed({}, { QJsonObject { { "id", "s" }, { "offset", c.value }, { "filesize", c.value } }, "s" });
        ASSERT_EQ(index.files.size(), 1u);
        EXPECT_EQ(index.files[0].id, QString("s"));
        EXPECT_EQ(index.files[0].offset, c.taken);
        EXPECT_EQ(index.files[0].filesize, c.taken);
    }
}

TEST(SoundpackageReader, ASoundFileIsReadAsFarAsThePackageReaches)
{
    const QByteArray sound = "ABCDEFGH";
    const QByteArray bytes = withIndex(emptyIndex, sound);
    const qint32 length = qint32(bytes.size());
    QBuffer package;
    package.setData(bytes);
    package.open(QIODevice::ReadOnly);
    struct Case {
        std::optional<qint32> offset;
        std::optional<qint32> filesize;
        std::optional<QByteArray> data;
    } cases[] = {
        { headerLength, 4, QByteArray("ABCD") },
        { headerLength + 4, 4, QByteArray("EFGH") },
        { headerLength, 0, QByteArray() },
        { length - 2, 100, bytes.right(2) },
        { length, 4, QByteArray() },
        { std::numeric_limits<qint32>::max(), std::numeric_limits<qint32>::max(), QByteArray() },
        { std::nullopt, 4, std::nullopt },
        { headerLength, std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset.value_or(-1));
        EXPECT_EQ(SoundpackageReader::soundFileData(package, { QString("s"), c.offset, c.filesize }), c.data);
    }
    FailingDevice failing(bytes, headerLength);
    EXPECT_EQ(SoundpackageReader::soundFileData(failing, { QString("s"), headerLength, 4 }), std::nullopt);
}

// A package file is read in place: its index, wherever it ends against the pages of memory, gives what the
// same bytes give from memory.
TEST(SoundpackageReader, APackageFileReadsAsTheSameBytesInMemory)
{
    const QByteArray element = R"({"id": "e", "pageNumber": "1", "boxes": ["10 20 5 40"], "soundFileEnd": 1.5})";
    for (const qint64 end : { qint64(4096), qint64(8192), qint64(8191), qint64(8192 - 40) }) {
        SCOPED_TRACE(end);
        const QByteArray head = withIndex(R"({"files": [{"id": "s", "offset": 512, "filesize": 4}], )"
                                          R"("pdfContentElements": [)"
            + element);
        const QByteArray bytes = head + QByteArray(end - head.size() - 2, ' ') + "]}";
        QTemporaryDir folder;
        QFile file(folder.filePath("package"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.write(bytes);
        file.seek(0);
        const SoundpackageReader::Result fromFile = SoundpackageReader::read(file);
        const SoundpackageReader::Result fromMemory = readBytes(bytes);
        EXPECT_EQ(fromFile.outcome, Outcome::Loaded);
        EXPECT_EQ(fromMemory.outcome, Outcome::Loaded);
        ASSERT_EQ(fromFile.index.pdfContentElements.size(), 1u);
        EXPECT_EQ(fromFile.index.pdfContentElements[0].boxes, fromMemory.index.pdfContentElements[0].boxes);
        EXPECT_EQ(fromFile.index.pdfContentElements[0].soundFileEnd, 1.5);
    }
}
