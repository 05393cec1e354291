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

// Space for the records is reserved from the index's budget before any of them is made: every entry of the
// elements array at the size of an element, of their boxes arrays at the size of a box, of the sound files
// array at the size of a sound file, across both arrays; entries of no object or box string too. An index
// padded to just the size whose budget holds its records loads; one byte less refuses it. The padding comes
// first, so that the records are made once the text read leaves room for them.
TEST(SoundpackageReader, AnIndexWhoseRecordsTakeMoreThanItsBudgetIsNotLoaded)
{
    // An array's text: what comes first, then an entry given so many times, then the last entry.
    struct Entries {
        QByteArray first;
        QByteArray entry;
        qint64 count = 0;
        QByteArray last;
    };
    const auto indexText = [](const Entries& elements, const Entries& files) {
        const auto array = [](const Entries& entries) {
            return entries.first + QByteArray(entries.entry + ',').repeated(entries.count) + entries.last;
        };
        return "{\"pdfContentElements\": [" + array(elements) + "], \"files\": [" + array(files) + "]}";
    };
    constexpr qint64 element = SoundpackageReader::elementRecordBytes;
    constexpr qint64 box = SoundpackageReader::boxRecordBytes;
    constexpr qint64 file = SoundpackageReader::soundFileRecordBytes;
    struct Case {
        const char* name;
        Entries elements;
        Entries files;
        qint64 recordBytes;
        size_t elementsLoaded;
        size_t filesLoaded;
    } cases[] = {
        { "entries of no object, and boxes given again counting as given last",
            { "", "0", 9999, R"({"boxes": ["1 2 3 4"], "boxes": [0]})" }, { "", "0", 4999, "{}" },
            10000 * element + box + 5000 * file, 1, 1 },
        { "empty elements", { "", "{}", 9999, "{}" }, {}, 10000 * element, 10000, 0 },
        { "boxes of one element", { R"({"boxes": [)", R"("")", 199999, R"(""]})" }, {}, element + 200000 * box, 1, 0 },
        { "empty sound files", {}, { "", "{}", 29999, "{}" }, 30000 * file, 0, 30000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray text = indexText(c.elements, c.files);
        const qint64 length
            = (c.recordBytes - SoundpackageReader::recordBytesOfAnyIndex) / SoundpackageReader::recordBytesPerIndexByte;
        ASSERT_EQ(SoundpackageReader::recordBudget(length), c.recordBytes);
        ASSERT_LT(text.size(), length);
        const SoundpackageReader::Result loaded = readBytes(withIndex(QByteArray(length - text.size(), ' ') + text));
        EXPECT_EQ(loaded.outcome, Outcome::Loaded);
        EXPECT_EQ(loaded.index.pdfContentElements.size(), c.elementsLoaded);
        EXPECT_EQ(loaded.index.files.size(), c.filesLoaded);
        const SoundpackageReader::Result refused
            = readBytes(withIndex(QByteArray(length - 1 - text.size(), ' ') + text));
        EXPECT_EQ(refused.outcome, Outcome::NoIndex);
        EXPECT_TRUE(refused.index.pdfContentElements.empty());
    }
}

// Records made must also fit in what the text read so far leaves room for, as the parser holds four bytes
// for each token of the whole text: records that their budget holds load after a member of spaces, and are
// refused after one of as many bytes packed with tokens, whose index would take four times its size beside
// them.
TEST(SoundpackageReader, RecordsAfterAMemberPackedWithTokensMustFitWhatItLeaves)
{
    const QByteArray elements = QByteArray("{},").repeated(39999) + "{}";
    const qint64 member = qint64(4) << 20;
    const struct {
        const char* name;
        QByteArray skipped;
        bool loads;
    } cases[] = {
        { "spaces", R"(")" + QByteArray(member - 2, ' ') + R"(")", true },
        { "zeros", "[" + QByteArray("0,").repeated(member / 2 - 1) + "0]", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray text = R"({"x": )" + c.skipped + R"(, "files": [], "pdfContentElements": [)" + elements + "]}";
        ASSERT_LE(40000 * SoundpackageReader::elementRecordBytes, SoundpackageReader::recordBudget(text.size()));
        const std::optional<SoundpackageIndex> index = SoundpackageReader::parseIndex(text);
        EXPECT_EQ(index.has_value(), c.loads);
        if (index) {
            EXPECT_EQ(index->pdfContentElements.size(), 40000u);
        }
    }
    // A text unescaped within such a member takes of what the member read so far leaves.
    EXPECT_TRUE(SoundpackageReader::parseIndex(R"({"x": [)" + QByteArray("0,").repeated(member / 2)
        + R"("\"a\""], "files": [], "pdfContentElements": [{}]})"));
}

// However large the text, its records never take more than the ceiling, though its size would allow more.
TEST(SoundpackageReader, NoIndexTakesMoreThanTheCeilingForItsRecords)
{
    const qint64 most = SoundpackageReader::mostRecordBytes / SoundpackageReader::elementRecordBytes;
    const QByteArray padding(SoundpackageReader::mostRecordBytes / SoundpackageReader::recordBytesPerIndexByte, ' ');
    for (const qint64 entries : { most, most + 1 }) {
        SCOPED_TRACE(entries);
        // Entries of no object, for which space is taken though no record is made.
        const QByteArray text
            = R"({"files": [], "pdfContentElements": [)" + QByteArray("0,").repeated(entries - 1) + "0]}" + padding;
        ASSERT_GT(SoundpackageReader::recordBytesPerIndexByte * text.size(),
            entries * SoundpackageReader::elementRecordBytes);
        EXPECT_EQ(SoundpackageReader::parseIndex(text).has_value(), entries == most);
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
