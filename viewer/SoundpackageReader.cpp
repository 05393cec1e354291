#include "viewer/SoundpackageReader.h"

#include "app/Common.h"
#include "platform/PaddedText.h"
#include "viewer/SoundpackageIndexBudget.h"

#include <QIODevice>
#include <QStringDecoder>

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

namespace
{

using simdjson::error_code;
using simdjson::SUCCESS;
namespace ondemand = simdjson::ondemand;

// Times beyond this many seconds (eleven days) are no place in a recording of speech.
constexpr double latestTime = 1e6;
// Arrays and objects nested deeper than this make the text no index; an index needs five levels.
constexpr int deepestNesting = 1024;

// A text as the index holds it, also one that begins with U+FEFF, which QString::fromUtf8 would drop as a
// byte order mark.
QString fromUtf8(std::string_view text)
{
    QStringDecoder decoder(
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(text.data(), qsizetype(text.size())));
}

// A member's name, with its escapes resolved where it has any, so that "\u0069d" names the member "id".
error_code nameOf(ondemand::field& member, SoundpackageIndexBudget& budget, std::string_view& name)
{
    const char* start = member.key().raw();
    const char* end = start;
    // The parser has found the quote that ends the name.
    while (*end != '"' && *end != '\\')
        ++end;
    if (*end == '\\') {
        SIMDJSON_TRY(member.unescaped_key().get(name));
        // Resolved into the parser's buffer, which keeps it until the read ends.
        return budget.take(qint64(name.size()) + 1) ? SUCCESS : simdjson::CAPACITY;
    }
    name = std::string_view(start, size_t(end - start));
    return SUCCESS;
}

// Each member of an object in the order the text gives them, to visit(name, value), which must read the
// value through. The budget hears how far the read has come and the tokens read: a member's name, its colon,
// its value and the comma or bracket after it, and the bracket that opens the object.
template <typename Visit>
error_code forEachMember(ondemand::object object, SoundpackageIndexBudget& budget, Visit visit)
{
    budget.read(1);
    for (auto entry : object) {
        budget.read(4);
        ondemand::field member;
        SIMDJSON_TRY(std::move(entry).get(member));
        budget.reached(member.key().raw());
        std::string_view name;
        SIMDJSON_TRY(nameOf(member, budget, name));
        SIMDJSON_TRY(visit(name, member.value()));
    }
    return SUCCESS;
}

// Each entry of an array to visit(item), which must read it through. The budget hears how far the read has
// come and the tokens read: an entry and the comma or bracket after it, and the bracket that opens the array.
template <typename Visit> error_code forEachItem(ondemand::array array, SoundpackageIndexBudget& budget, Visit visit)
{
    budget.read(1);
    for (auto entry : array) {
        budget.read(2);
        ondemand::value item;
        SIMDJSON_TRY(entry.get(item));
        const char* at = nullptr;
        SIMDJSON_TRY(item.current_location().get(at));
        budget.reached(at);
        SIMDJSON_TRY(visit(item));
    }
    return SUCCESS;
}

error_code skipValue(ondemand::value& value, int level, SoundpackageIndexBudget& budget);

// The value when it is a string; another type leaves the text empty. Text without escapes is read where
// it stands in the index; only text with escapes is unescaped into the parser's buffer, which keeps it until
// the read ends.
error_code stringOf(
    ondemand::value& value, int level, SoundpackageIndexBudget& budget, std::optional<std::string_view>& text)
{
    text.reset();
    ondemand::json_type type;
    SIMDJSON_TRY(value.type().get(type));
    if (type != ondemand::json_type::string)
        return skipValue(value, level, budget);
    const std::string_view token = value.raw_json_token();
    // The token runs from the opening quote to the next token: only white space follows the closing quote.
    const std::string_view raw = token.substr(1, token.find_last_of('"') - 1);
    if (raw.find('\\') != std::string_view::npos) {
        SIMDJSON_TRY(value.get_string().get(text.emplace()));
        return budget.take(qint64(text->size()) + 1) ? SUCCESS : simdjson::CAPACITY;
    }
    text = raw;
    return value.get_raw_json_string().error();
}

// A number as a double. One too small to tell from 0 is out of range, as one too large is: either makes the
// text no index.
error_code doubleOf(ondemand::value& value, double& number)
{
    const std::string_view token = value.raw_json_token();
    SIMDJSON_TRY(value.get_double().get(number));
    const std::string_view digits = token.substr(0, token.find_first_of("eE"));
    // The simdjson of this platform misreads a number of more than 19 digits whose integer part is 0 (0.3 and
    // 85 eights reads as 1e-65): numbers it cannot read exactly in one step are read again by the C++ library,
    // which reads every number JSON writes.
    if (std::count_if(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) > 19
        && std::from_chars(token.data(), token.data() + token.size(), number).ec != std::errc())
        return simdjson::NUMBER_ERROR;
    if (number == 0 && digits.find_first_of("123456789") != std::string_view::npos)
        return simdjson::NUMBER_ERROR;
    return SUCCESS;
}

// Reads through a value that is not taken, so that a flaw anywhere in the index refuses it whole.
error_code skipValue(ondemand::value& value, int level, SoundpackageIndexBudget& budget)
{
    ondemand::json_type type;
    SIMDJSON_TRY(value.type().get(type));
    switch (type) {
    case ondemand::json_type::array: {
        ondemand::array array;
        if (level > deepestNesting)
            return simdjson::DEPTH_ERROR;
        SIMDJSON_TRY(value.get_array().get(array));
        return forEachItem(
            array, budget, [level, &budget](ondemand::value& item) { return skipValue(item, level + 1, budget); });
    }
    case ondemand::json_type::object: {
        ondemand::object object;
        if (level > deepestNesting)
            return simdjson::DEPTH_ERROR;
        SIMDJSON_TRY(value.get_object().get(object));
        return forEachMember(object, budget, [level, &budget](std::string_view, ondemand::value& member) {
            return skipValue(member, level + 1, budget);
        });
    }
    case ondemand::json_type::number: {
        double number = 0;
        return doubleOf(value, number);
    }
    case ondemand::json_type::string: {
        std::optional<std::string_view> text;
        return stringOf(value, level, budget, text);
    }
    case ondemand::json_type::boolean:
        return value.get_bool().error();
    case ondemand::json_type::null: {
        bool null = false;
        SIMDJSON_TRY(value.is_null().get(null));
        return null ? SUCCESS : simdjson::INCORRECT_TYPE;
    }
    }
    return simdjson::INCORRECT_TYPE;
}

// A member that may be a string or a number: which of them it held, if either.
struct Scalar {
    std::optional<std::string_view> text;
    std::optional<double> number;
};

// Reads a scalar member into its record by the conversion given.
template <typename Target, typename Convert>
error_code readScalar(
    ondemand::value& value, int level, SoundpackageIndexBudget& budget, Target& target, Convert convert)
{
    Scalar scalar;
    ondemand::json_type type;
    SIMDJSON_TRY(value.type().get(type));
    error_code error = SUCCESS;
    if (type == ondemand::json_type::string)
        error = stringOf(value, level, budget, scalar.text);
    else if (type == ondemand::json_type::number)
        error = doubleOf(value, scalar.number.emplace());
    else
        error = skipValue(value, level, budget);
    target = convert(scalar);
    return error;
}

// A byte count or offset: a whole number from 0 to the largest 32-bit integer, given as a number or as its
// decimal text; anything else is refused rather than cut or wrapped into range.
std::optional<qint32> byteCount(const Scalar& scalar)
{
    if (scalar.text) {
        const std::optional<qint32> number = numberFromString(fromUtf8(*scalar.text));
        return number && *number >= 0 ? number : std::nullopt;
    }
    if (!scalar.number)
        return std::nullopt;
    const double number = *scalar.number;
    if (!(number >= 0 && number <= std::numeric_limits<qint32>::max()) || std::trunc(number) != number)
        return std::nullopt;
    return qint32(number);
}

// Seconds into a sound file; absent (0) when not a number, not finite, negative or absurdly large.
double seconds(const Scalar& scalar)
{
    double number = 0;
    if (scalar.number)
        number = *scalar.number;
    else if (scalar.text)
        number = PdfContentElement::leadingNumber(fromUtf8(*scalar.text));
    return number >= 0 && number <= latestTime ? number : 0;
}

bool isOne(const Scalar& scalar)
{
    if (scalar.text)
        return PdfContentElement::leadingInteger(fromUtf8(*scalar.text)) == 1;
    // A number is taken as an integer: its fraction goes.
    return scalar.number && std::trunc(*scalar.number) == 1;
}

error_code readText(ondemand::value& value, int level, SoundpackageIndexBudget& budget, std::optional<QString>& text)
{
    std::optional<std::string_view> string;
    SIMDJSON_TRY(stringOf(value, level, budget, string));
    text.reset();
    if (!string)
        return SUCCESS;
    if (!budget.take(SoundpackageIndexBudget::decodedBytes(string->size())))
        return simdjson::CAPACITY;
    text = fromUtf8(*string);
    return SUCCESS;
}

// Texts that run on from element to element (the page, the sound file) are held once while they repeat.
class RepeatedText
{
public:
    error_code read(ondemand::value& value, int level, SoundpackageIndexBudget& budget, std::optional<QString>& text)
    {
        std::optional<std::string_view> string;
        SIMDJSON_TRY(stringOf(value, level, budget, string));
        if (string && (!m_last || *string != m_bytes)) {
            if (!budget.take(SoundpackageIndexBudget::decodedBytes(string->size()) + qint64(string->size())))
                return simdjson::CAPACITY;
            m_bytes.assign(*string);
            m_last = fromUtf8(*string);
        }
        text = string ? m_last : std::nullopt;
        return SUCCESS;
    }

private:
    // A copy: the text of the index it was read from may have gone back to the system since.
    std::string m_bytes;
    std::optional<QString> m_last;
};

// The rectangle of a box string, which is ASCII as a rule: then read in place rather than decoded into a
// string of its own.
QRectF boxFrom(std::string_view boxString)
{
    if (std::all_of(
            boxString.begin(), boxString.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; }))
        return PdfContentElement::boxStringToCGRect(QLatin1StringView(boxString.data(), qsizetype(boxString.size())));
    return PdfContentElement::boxStringToCGRect(fromUtf8(boxString));
}

// The value when it is an array; another type leaves none.
error_code arrayOf(
    ondemand::value& value, int level, SoundpackageIndexBudget& budget, std::optional<ondemand::array>& array)
{
    array.reset();
    ondemand::json_type type;
    SIMDJSON_TRY(value.type().get(type));
    if (type != ondemand::json_type::array)
        return skipValue(value, level, budget);
    return value.get_array().get(array.emplace());
}

// An element's boxes are reserved and taken before any of them is made, and count in what their array
// reserved; boxes given again replace those read before.
error_code readBoxes(
    ondemand::value& value, int level, SoundpackageIndexBudget& budget, qint64& reserved, PdfContentBoxes& boxes)
{
    const qint64 replaced = qint64(boxes.size()) * SoundpackageReader::boxRecordBytes;
    budget.giveBack(replaced);
    reserved -= replaced;
    boxes.clear();
    std::optional<ondemand::array> array;
    SIMDJSON_TRY(arrayOf(value, level, budget, array));
    if (!array)
        return SUCCESS;
    size_t count = 0;
    SIMDJSON_TRY(array->count_elements().get(count));
    const qint64 bytes = qint64(count) * SoundpackageReader::boxRecordBytes;
    reserved += bytes;
    if (!budget.reserve(bytes) || !budget.take(bytes))
        return simdjson::CAPACITY;
    boxes.reserve(count);
    return forEachItem(*array, budget, [level, &budget, &boxes](ondemand::value& item) {
        std::optional<std::string_view> boxString;
        SIMDJSON_TRY(stringOf(item, level + 1, budget, boxString));
        boxes.push_back(boxString ? boxFrom(*boxString) : QRectF());
        return SUCCESS;
    });
}

// What is kept while one elements array is read.
struct ElementArray {
    SoundpackageIndexBudget& budget;
    // What the array's records and their boxes reserved.
    qint64& reserved;
    RepeatedText pageNumber;
    RepeatedText soundFileId;
};

// A member given twice counts as it is given last.
error_code readElement(ondemand::object object, int level, ElementArray& array, PdfContentElement& element)
{
    SoundpackageIndexBudget& budget = array.budget;
    return forEachMember(object, budget, [&](std::string_view name, ondemand::value& value) {
        const int at = level + 1;
        if (name == "id")
            return readText(value, at, budget, element.id);
        if (name == "pageNumber")
            return array.pageNumber.read(value, at, budget, element.pageNumber);
        if (name == "boxes")
            return readBoxes(value, at, budget, array.reserved, element.boxes);
        if (name == "soundFileId")
            return array.soundFileId.read(value, at, budget, element.soundFileId);
        if (name == "soundFileBegin")
            return readScalar(value, at, budget, element.soundFileBegin, seconds);
        if (name == "soundFileEnd")
            return readScalar(value, at, budget, element.soundFileEnd, seconds);
        if (name == "gaplessToFollow")
            return readScalar(value, at, budget, element.gaplessToFollow, isOne);
        return skipValue(value, at, budget);
    });
}

error_code readFile(ondemand::object object, int level, SoundpackageIndexBudget& budget, SoundpackageSoundFile& file)
{
    return forEachMember(object, budget, [&](std::string_view name, ondemand::value& value) {
        const int at = level + 1;
        if (name == "id")
            return readText(value, at, budget, file.id);
        if (name == "offset")
            return readScalar(value, at, budget, file.offset, byteCount);
        if (name == "filesize")
            return readScalar(value, at, budget, file.filesize, byteCount);
        return skipValue(value, at, budget);
    });
}

// Gives the pages of the text that the read has passed back to the system as it goes, 256 KiB at a time
// so that each step costs little against the reading it follows: the records grow as the text is read,
// and the text of the pages passed need not be held beside them.
class PassedText
{
public:
    explicit PassedText(platform::PaddedText* text)
        : m_text(text)
        , m_released(text ? text->text().data() : nullptr)
    {
    }

    void reached(const char* at)
    {
        if (!m_text || at - m_released < step)
            return;
        m_text->release(size_t(at - m_text->text().data()));
        m_released = at;
    }

private:
    static constexpr std::ptrdiff_t step = 256 << 10;
    platform::PaddedText* m_text;
    const char* m_released;
};

// The records of an array member, one for each object, each read by read(object, level, record); entries
// that are not objects make no record. A member of another type leaves no records. Space for every entry is
// reserved before any record is made, and what an array given before reserved is given back; too many
// entries refuse the index.
template <typename Record, typename Read>
error_code readRecords(ondemand::value& value, int level, PassedText& passed, SoundpackageIndexBudget& budget,
    qint64& reserved, std::optional<std::vector<Record>>& records, Read read)
{
    records.reset();
    budget.giveBack(std::exchange(reserved, 0));
    std::optional<ondemand::array> array;
    SIMDJSON_TRY(arrayOf(value, level, budget, array));
    if (!array)
        return SUCCESS;
    size_t count = 0;
    SIMDJSON_TRY(array->count_elements().get(count));
    reserved = qint64(count) * qint64(sizeof(Record));
    if (!budget.reserve(reserved))
        return simdjson::CAPACITY;
    records.emplace().reserve(count);
    return forEachItem(*array, budget, [&](ondemand::value& item) {
        const char* at = nullptr;
        SIMDJSON_TRY(item.current_location().get(at));
        passed.reached(at);
        ondemand::json_type itemType;
        SIMDJSON_TRY(item.type().get(itemType));
        if (itemType != ondemand::json_type::object)
            return skipValue(item, level + 1, budget);
        ondemand::object object;
        SIMDJSON_TRY(item.get_object().get(object));
        if (!budget.take(qint64(sizeof(Record))))
            return simdjson::CAPACITY;
        return read(object, level + 1, records->emplace_back());
    });
}

// The two arrays of the index's object, read where they stand: either given again replaces what was read.
error_code readIndex(ondemand::document& document, PassedText& passed, SoundpackageIndexBudget& budget,
    std::optional<SoundpackageIndex>& index)
{
    ondemand::object root;
    SIMDJSON_TRY(document.get_object().get(root));
    std::optional<std::vector<PdfContentElement>> elements;
    std::optional<std::vector<SoundpackageSoundFile>> files;
    qint64 elementsReserved = 0;
    qint64 filesReserved = 0;
    constexpr int memberLevel = 2;
    SIMDJSON_TRY(forEachMember(root, budget, [&](std::string_view name, ondemand::value& value) {
        if (name == "pdfContentElements") {
            ElementArray array { budget, elementsReserved, {}, {} };
            return readRecords(value, memberLevel, passed, budget, elementsReserved, elements,
                [&array](ondemand::object object, int level, PdfContentElement& element) {
                    return readElement(object, level, array, element);
                });
        }
        if (name == "files")
            return readRecords(value, memberLevel, passed, budget, filesReserved, files,
                [&budget](ondemand::object object, int level, SoundpackageSoundFile& file) {
                    return readFile(object, level, budget, file);
                });
        return skipValue(value, memberLevel, budget);
    }));
    // Nothing may follow the object.
    if (document.current_location().error() != simdjson::OUT_OF_BOUNDS)
        return simdjson::TRAILING_CONTENT;
    if (!elements || !files)
        return SUCCESS;
    for (size_t position = 0; position < elements->size(); ++position)
        (*elements)[position].position = int(position);
    index = SoundpackageIndex { std::move(*elements), std::move(*files) };
    return SUCCESS;
}

// The index in the text, which may be read up to the given length from its start.
std::optional<SoundpackageIndex> parse(std::string_view text, size_t readable, PassedText passed)
{
    SoundpackageIndexBudget budget(text);
    // A byte order mark is no part of the JSON.
    if (text.starts_with("\xef\xbb\xbf")) {
        text.remove_prefix(3);
        readable -= 3;
    }
    ondemand::parser parser;
    ondemand::document document;
    std::optional<SoundpackageIndex> index;
    if (parser.iterate(text, readable).get(document) != SUCCESS
        || readIndex(document, passed, budget, index) != SUCCESS)
        return std::nullopt;
    return index;
}

} // namespace

qint32 SoundpackageReader::indexOffsetFromField(const QByteArray& field)
{
    for (const char byte : field)
        if (static_cast<unsigned char>(byte) > 0x7f)
            return 0;
    return numberFromString(QString::fromLatin1(field)).value_or(0);
}

SoundpackageReader::Result SoundpackageReader::read(QIODevice& package)
{
    const qint64 length = package.size();
    // Too short to hold a header: whatever it is, it is no package.
    if (length < headerLength)
        return { Outcome::NotAPackage, {} };
    if (!package.seek(indexOffsetFieldStart))
        return { Outcome::Unreadable, {} };
    const QByteArray field = package.read(headerLength - indexOffsetFieldStart);
    if (field.size() != headerLength - indexOffsetFieldStart)
        return { Outcome::Unreadable, {} };
    const qint64 indexOffset = indexOffsetFromField(field);
    if (indexOffset < headerLength || indexOffset >= length)
        return { Outcome::NotAPackage, {} };
    const qint64 indexLength = length - indexOffset;
    if (indexLength > maximumIndexLength)
        return { Outcome::NoIndex, {} };
    platform::PaddedText text(package, indexOffset, indexLength, simdjson::SIMDJSON_PADDING);
    if (!text.isReadable())
        return { Outcome::Unreadable, {} };
    std::optional<SoundpackageIndex> index = parse(text.text(), text.readable(), PassedText(&text));
    if (!index)
        return { Outcome::NoIndex, {} };
    return { Outcome::Loaded, std::move(*index) };
}

std::optional<SoundpackageIndex> SoundpackageReader::parseIndex(QByteArray text)
{
    // The parser reads ahead in blocks: the bytes past the text must be there to read.
    text.reserve(text.size() + qsizetype(simdjson::SIMDJSON_PADDING));
    return parse(std::string_view(text.constData(), size_t(text.size())), size_t(text.capacity()), PassedText(nullptr));
}

std::optional<QByteArray> SoundpackageReader::soundFileData(QIODevice& package, const SoundpackageSoundFile& file)
{
    if (!file.offset || !file.filesize)
        return std::nullopt;
    const qint64 length = package.size();
    if (*file.offset >= length)
        return QByteArray();
    if (!package.seek(*file.offset))
        return std::nullopt;
    const qint64 wanted = std::min<qint64>(*file.filesize, length - *file.offset);
    QByteArray data = package.read(wanted);
    if (data.size() != wanted)
        return std::nullopt;
    return data;
}
