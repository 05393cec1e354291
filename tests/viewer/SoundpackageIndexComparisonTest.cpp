// The streaming reader of the soundtrack index against the tree reader it replaced: on random indexes and on
// hostile ones made from them, the same elements and sound files with every member as the tree reader took
// it, and the same refusals. Where the tree reader took text that is no JSON (a raw control character in a
// string, an unknown escape, a number such as ".5"), the streaming reader refuses it: the JSON grammar, read
// apart from both readers, decides which texts are JSON.
#include "tests/viewer/SoundpackageIndexTree.h"

#include "tests/support/QtPrinters.h"

#include "viewer/SoundpackageReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string_view>

namespace
{

using namespace soundpackage_index_tree;
using namespace std::string_view_literals;

QString expected(const QByteArray& text)
{
    return describe(readAsJson(text));
}

QString streamed(const QByteArray& text)
{
    return describe(SoundpackageReader::parseIndex(text));
}

std::string shownText(const QByteArray& text)
{
    QByteArray out;
    for (const char byte : text.left(3000))
        out += byte >= 0x20 && byte < 0x7f ? QByteArray(1, byte)
                                           : "\\x" + QByteArray::number(uchar(byte), 16).rightJustified(2, '0');
    return out.toStdString();
}

// Random indexes built from what a reader can trip over: members in any order, given twice or in another
// type, escapes in names and texts, numbers in every form, entries that are no objects, nesting near the
// limit, white space anywhere.
class IndexMaker
{
public:
    explicit IndexMaker(unsigned seed)
        : m_random(seed)
    {
    }

    QByteArray index()
    {
        QByteArray out = chance(30) ? "\xef\xbb\xbf" : "";
        std::vector<QByteArray> members;
        if (!chance(12))
            members.push_back(
                member("pdfContentElements", chance(15) ? junk(2) : array(2, [this] { return element(); })));
        if (!chance(12))
            members.push_back(member("files", chance(15) ? junk(2) : array(2, [this] { return file(); })));
        for (int i = below(3); i > 0; --i)
            members.push_back(member(pick({ "x", "Files", "pdfcontentelements", "" }), junk(2)));
        if (chance(10))
            members.push_back(member(pick({ "pdfContentElements", "files" }), chance(2) ? junk(2) : "[]"));
        return out + space() + object(members) + space();
    }

    // The text with a few bytes or pieces of JSON put in, taken out or changed.
    QByteArray damaged(QByteArray text)
    {
        static const char* const pieces[] = { "\\q", "\\u12", "\\ud800", "\\udc00x", ".5", "1.", "01", "-", "1e-400",
            "1e400", "nul", "tru", ",", ",,", ":", "\"", "{", "}", "[", "]", "//", "\xef\xbb\xbf", "NaN", "\t", "\x01",
            QByteArray("\0", 1), "\x7f", "\xc3", "\xff", "\xed\xa0\x80", "\xc3\xa6", "\\\"", "\\" };
        for (int i = 1 + below(3); i > 0; --i) {
            const qsizetype at = text.isEmpty() ? 0 : qsizetype(m_random() % quint32(text.size()));
            switch (below(6)) {
            case 0:
                text.remove(at, 1 + below(3));
                break;
            case 1:
                text.insert(at, pieces[below(int(std::size(pieces)))]);
                break;
            case 2:
                if (at < text.size())
                    text[at] = char(m_random());
                break;
            case 3:
                text.truncate(at);
                break;
            case 4:
                text.insert(at, text.mid(at, 1 + below(20)));
                break;
            default:
                text.insert(at, space() + "," + member("id", junk(1)));
                break;
            }
        }
        return text;
    }

private:
    int below(int n) { return int(m_random() % unsigned(n)); }
    bool chance(int oneIn) { return below(oneIn) == 0; }
    QByteArray pick(std::initializer_list<const char*> choices)
    {
        return QByteArray(*(choices.begin() + below(int(choices.size()))));
    }

    QByteArray space() { return chance(3) ? pick({ " ", "\n", "\t", "\r\n  ", "  \t" }) : QByteArray(); }

    // A JSON string of the text: some characters written as escapes.
    QByteArray string(const QString& text)
    {
        QByteArray out = "\"";
        for (const QChar c : text) {
            const ushort code = c.unicode();
            if (code == '"' || code == '\\')
                out += QByteArray("\\") + char(code);
            else if (code < 0x20 || chance(12))
                out += "\\u" + QByteArray::number(code, 16).rightJustified(4, '0');
            else if (code == '/' && chance(2))
                out += "\\/";
            else
                out += QString(c).toUtf8();
        }
        return out + "\"";
    }

    QByteArray member(const char* name, const QByteArray& value)
    {
        return space() + string(QString::fromLatin1(name)) + space() + ":" + space() + value + space();
    }

    QByteArray object(std::vector<QByteArray> members)
    {
        std::shuffle(members.begin(), members.end(), m_random);
        QByteArray out = "{";
        for (size_t i = 0; i < members.size(); ++i)
            out += (i ? "," : "") + members[i];
        return out + "}";
    }

    QByteArray array(int level, const std::function<QByteArray()>& entry)
    {
        QByteArray out = "[";
        for (int i = 0, n = below(6); i < n; ++i)
            out += (i ? "," : "") + space() + (chance(8) ? junk(level + 1) : entry()) + space();
        return out + "]";
    }

    QByteArray number()
    {
        return pick({ "0", "-0", "1", "7", "600", "-1", "1.5", "1.9", "0.99", "2", "-0.5", "1e6", "1e7", "1E2", "6e2",
            "600.0", "600.5", "2147483647", "2147483648", "4294967896", "12345678901234567890", "1e300", "1e-5",
            "2.5e-324", "0e-400", "0.25", "3.5e0", "-3e1", "1e-400", "0e1000000000000000000", "0e-10000000000000000000",
            "1e0000000000000000000001" });
    }

    QString text()
    {
        static const std::u16string_view texts[] = { u"e1"sv, u"s1"sv, u"7"sv, u"07"sv, u" 7"sv, u""sv, u"-1"sv,
            u"2147483648"sv, u"x1"sv, u"600"sv, u" 600 "sv, u"+600"sv, u"600.0"sv, u"-600"sv, u"4294967896"sv, u"1"sv,
            u"01"sv, u" 1 second"sv, u"1.5"sv, u"3.5"sv, u" 4e1 s"sv, u"1e999"sv, u"nan"sv, u"abc"sv, u"æøå"sv,
            u"\u0000x"sv, u"a\"b\\c/d"sv, u"\U0001F600"sv, u"\u00a07"sv, u"\uff11"sv, u"\ufeff 600"sv, u"\ufeffe1"sv };
        return QStringView(texts[below(int(std::size(texts)))]).toString();
    }

    // Any JSON value; now and then nested as deep as a reader may go, or one level deeper.
    QByteArray junk(int level)
    {
        if (chance(60)) {
            const int depth = 1024 - level + below(3) - 1;
            QByteArray open, close;
            for (int i = 0; i <= depth; ++i) {
                const bool isArray = chance(2);
                open += isArray ? "[" : "{\"a\":";
                close.prepend(isArray ? "]" : "}");
            }
            return open + number() + close;
        }
        switch (below(level > 6 ? 4 : 6)) {
        case 0:
            return number();
        case 1:
            return string(text());
        case 2:
            return pick({ "true", "false", "null" });
        case 3:
            return chance(2) ? "[]" : "{}";
        case 4:
            return array(level, [this, level] { return junk(level + 1); });
        default:
            return object({ member(pick({ "id", "a", "" }), junk(level + 1)), member("b", junk(level + 1)) });
        }
    }

    QByteArray scalar()
    {
        switch (below(8)) {
        case 0:
        case 1:
        case 2:
            return number();
        case 3:
        case 4:
        case 5:
            return string(text());
        default:
            return junk(4);
        }
    }

    QString boxNumber()
    {
        static const std::u16string_view numbers[] = { u"10"sv, u"20"sv, u"5"sv, u"40"sv, u"72.00"sv, u"780.50"sv,
            u"-3.5"sv, u"2e1"sv, u".5"sv, u"1e39"sv, u"-3e38"sv, u"1e999"sv, u"abc"sv, u"10pt"sv, u"\t10"sv,
            u"\u00a010"sv, u"\uff11\uff10"sv, u"+4"sv, u"1e-400"sv, u"0x10"sv };
        return QStringView(numbers[below(int(std::size(numbers)))]).toString();
    }

    QByteArray box()
    {
        if (chance(10))
            return junk(5);
        QString out;
        for (int i = 0, n = chance(8) ? 3 + below(3) : 4; i < n; ++i)
            out += QStringView(i ? (chance(20) ? u"  " : u" ") : u"").toString() + boxNumber();
        return string(out);
    }

    QByteArray element()
    {
        std::vector<QByteArray> members;
        const auto add = [&](const char* name, const std::function<QByteArray()>& value) {
            if (chance(8))
                return;
            members.push_back(member(name, value()));
            // Given twice: the later one counts.
            if (chance(10))
                members.push_back(member(name, value()));
        };
        add("id", [this] { return chance(6) ? junk(4) : string(text()); });
        add("pageNumber", [this] { return chance(6) ? junk(4) : string(text()); });
        add("boxes", [this] { return chance(8) ? junk(4) : array(4, [this] { return box(); }); });
        add("soundFileId", [this] { return chance(6) ? junk(4) : string(text()); });
        add("soundFileBegin", [this] { return scalar(); });
        add("soundFileEnd", [this] { return scalar(); });
        add("gaplessToFollow", [this] { return scalar(); });
        if (chance(4))
            members.push_back(member(pick({ "note", "Id", "id ", "i\\u0064" }), junk(4)));
        return object(members);
    }

    QByteArray file()
    {
        std::vector<QByteArray> members;
        if (!chance(8))
            members.push_back(member("id", chance(6) ? junk(4) : string(text())));
        if (!chance(8))
            members.push_back(member("offset", scalar()));
        if (!chance(8))
            members.push_back(member("filesize", scalar()));
        if (chance(6))
            members.push_back(member(pick({ "offset", "filesize", "id", "size" }), scalar()));
        return object(members);
    }

    std::mt19937 m_random;
};

} // namespace

TEST(SoundpackageIndexComparison, RandomIndexesGiveTheSameElementsAndFilesAsTheTreeReader)
{
    int loaded = 0;
    const int rounds = 3000;
    for (int round = 0; round < rounds; ++round) {
        IndexMaker maker { unsigned(round) };
        const QByteArray text = maker.index();
        const QString want = expected(text);
        ASSERT_EQ(streamed(text), want) << "round " << round << ": " << shownText(text);
        loaded += want != QStringLiteral("refused\n");
    }
    // The indexes are mostly good ones: the comparison is of what is read, not only of refusals.
    EXPECT_GT(loaded, rounds / 3);
}

TEST(SoundpackageIndexComparison, DamagedIndexesAreRefusedOrReadAsTheTreeReaderReadsThem)
{
    int loaded = 0;
    int refused = 0;
    const int rounds = 6000;
    for (int round = 0; round < rounds; ++round) {
        IndexMaker maker { unsigned(100000 + round) };
        const QByteArray text = maker.damaged(maker.index());
        const QString want = expected(text);
        ASSERT_EQ(streamed(text), want) << "round " << round << ": " << shownText(text);
        (want == QStringLiteral("refused\n") ? refused : loaded)++;
    }
    EXPECT_GT(loaded, rounds / 50);
    EXPECT_GT(refused, rounds / 2);
}

// Where the tree reader's verdict stands and where it took what is no JSON.
TEST(SoundpackageIndexComparison, TextThatIsNoJsonIsRefusedWhereverItStands)
{
    const QByteArray good = R"({"pdfContentElements": [{"id": "e1", "x": 1}], "files": []})";
    struct Case {
        const char* name;
        QByteArray text;
        bool treeReads;
        bool streamReads;
    } cases[] = {
        { "good", good, true, true },
        { "byte order mark", "\xef\xbb\xbf" + good, true, true },
        { "flaw in a member no one reads", QByteArray(good).replace("1}", "tru}"), false, false },
        { "flaw in an entry that is no object", R"({"pdfContentElements": [[1,,2]], "files": []})", false, false },
        { "flaw in a member of the root no one reads", R"({"pdfContentElements": [], "files": [], "x": {"a" 1}})",
            false, false },
        { "object after the index", good + "{}", false, false },
        { "number too large", QByteArray(good).replace("1}", "1e400}"), false, false },
        { "number too small to tell from 0", QByteArray(good).replace("1}", "1e-400}"), false, false },
        { "number just above 0", QByteArray(good).replace("1}", "4.9e-324}"), true, true },
        { "zero with a large exponent", QByteArray(good).replace("1}", "0e-999}"), true, true },
        // The tree reader took these, which are no JSON.
        { "tab in a text", QByteArray(good).replace("e1", "e\t1"), true, false },
        { "control character in a text",
            QByteArray(good).replace("e1",
                "e\x01"
                "1"),
            true, false },
        { "unknown escape", QByteArray(good).replace("e1", "e\\q"), true, false },
        { "number with a point and no digits after", QByteArray(good).replace("1}", "1.}"), true, false },
        { "number with no digits before its point", QByteArray(good).replace("1}", ".5}"), true, false },
        // Valid JSON beyond what the streaming reader's parser reads: a surrogate on its own, which names no
        // character, and an exponent of 20 digits.
        { "lone surrogate", QByteArray(good).replace("e1", "\\ud800"), true, false },
        { "exponent of 20 digits", QByteArray(good).replace("1}", "0e10000000000000000000}"), true, false },
        { "exponent of 19 digits", QByteArray(good).replace("1}", "0e1000000000000000000}"), true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c.text).has_value(), c.treeReads);
        EXPECT_EQ(SoundpackageReader::parseIndex(c.text).has_value(), c.streamReads);
    }
    // U+FEFF is part of a text also at its start, where the tree reader dropped it.
    const QByteArray feff = QByteArray(good).replace("e1",
        "\xef\xbb\xbf"
        "e1");
    EXPECT_EQ(read(feff)->pdfContentElements[0].id, QString("e1"));
    EXPECT_EQ(SoundpackageReader::parseIndex(feff)->pdfContentElements[0].id, QStringView(u"\ufeffe1").toString());
}

// The tree reader takes an index whose records its budget holds and refuses one a byte shorter, as the
// streaming reader does: every entry of both arrays and of the boxes arrays counts, objects or not.
TEST(SoundpackageIndexComparison, BothRefuseAnIndexWhoseRecordsTakeMoreThanItsBudget)
{
    const QByteArray text = R"({"files": [{}, )" + QByteArray("0, ").repeated(2000)
        + R"(0], "pdfContentElements": [{"boxes": ["1 2 3 4", 0, ""]}, {}, )" + QByteArray("0, ").repeated(6000)
        + "0]}";
    const qint64 recordBytes = 6003 * SoundpackageReader::elementRecordBytes + 3 * SoundpackageReader::boxRecordBytes
        + 2002 * SoundpackageReader::soundFileRecordBytes;
    const qint64 length
        = (recordBytes - SoundpackageReader::recordBytesOfAnyIndex) / SoundpackageReader::recordBytesPerIndexByte;
    ASSERT_EQ(SoundpackageReader::recordBudget(length), recordBytes);
    for (const qint64 padded : { length, length - 1 }) {
        SCOPED_TRACE(padded);
        const QByteArray index = text + QByteArray(padded - text.size(), ' ');
        EXPECT_EQ(SoundpackageReader::parseIndex(index).has_value(), padded == length);
        EXPECT_EQ(streamed(index), expected(index));
    }
}

TEST(SoundpackageIndexComparison, NestingDeeperThanTheTreeReaderTakesIsRefused)
{
    for (int depth : { 1023, 1024, 1025 }) {
        SCOPED_TRACE(depth);
        // The root object and the element array are two levels; an entry of the array nests the rest, in
        // arrays (an entry that is no element) or in objects (an element with a member of its own).
        QByteArray arrays = "1";
        QByteArray objects = "1";
        for (int level = 3; level <= depth; ++level) {
            arrays = "[" + arrays + "]";
            objects = "{\"a\":" + objects + "}";
        }
        for (const QByteArray& entry : { arrays, objects }) {
            const QByteArray text = R"({"pdfContentElements": [)" + entry + R"(], "files": []})";
            EXPECT_EQ(read(text).has_value(), depth <= 1024);
            EXPECT_EQ(SoundpackageReader::parseIndex(text).has_value(), depth <= 1024);
        }
    }
}

TEST(SoundpackageIndexComparison, AMemberGivenTwiceCountsAsGivenLastAndNamesAreReadWithTheirEscapes)
{
    const QByteArray text = R"({"files": [], "pdfContentElements": [{"id": "a"}],
        "files": [{"id": "s", "offset": 600, "offset": "x", "filesize": 5}],
        "pdfContentElements": [{"i\u0064": "b", "boxes": ["1 2 3 4"], "boxes": 7, "pageNumber": "1",
                                "pageNumber": null, "gaplessToFollow": 1, "gaplessToFollow": 0}]})";
    const std::optional<SoundpackageIndex> index = SoundpackageReader::parseIndex(text);
    ASSERT_TRUE(index);
    EXPECT_EQ(describe(index), describe(read(text)));
    ASSERT_EQ(index->pdfContentElements.size(), 1u);
    const PdfContentElement& element = index->pdfContentElements[0];
    EXPECT_EQ(element.id, QString("b"));
    EXPECT_TRUE(element.boxes.empty());
    EXPECT_FALSE(element.pageNumber);
    EXPECT_FALSE(element.gaplessToFollow);
    ASSERT_EQ(index->files.size(), 1u);
    EXPECT_FALSE(index->files[0].offset);
    EXPECT_EQ(index->files[0].filesize, 5);

    // Given last in another type: the array counts as absent and nothing loads.
    EXPECT_FALSE(SoundpackageReader::parseIndex(R"({"pdfContentElements": [], "files": [], "files": {}})"));
}
