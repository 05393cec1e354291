#include "viewer/SoundpackageReader.h"

#include "app/Common.h"
#include "platform/PaddedText.h"

#include <QIODevice>
#include <QStringDecoder>
#include <QVarLengthArray>

#include <simdjson.h>

#include <cmath>
#include <limits>
#include <string_view>

namespace
{

using simdjson::error_code;
using simdjson::SUCCESS;
namespace ondemand = simdjson::ondemand;

// Times beyond this many seconds (eleven days) are no place in a recording of speech.
constexpr double latestTime = 1e6;
// Arrays and objects nested deeper than this make the text no index; no part of an index needs more
// than five levels.
constexpr int deepestNesting = 1024;

// A text as the index holds it, also one that begins with U+FEFF, which QString::fromUtf8 would drop as a
// byte order mark.
QString fromUtf8(std::string_view text)
{
    QStringDecoder decoder(
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(text.data(), qsizetype(text.size())));
}

error_code skipValue(ondemand::value value, int level);
error_code stringOf(ondemand::value& value, int level, std::optional<std::string_view>& text);
error_code doubleOf(ondemand::value& value, double& number);

// A member's name as text: escapes are resolved, so that "\u0069d" names the member "id".
error_code nameOf(ondemand::field& member, std::string_view& name)
{
    const char* start = member.key().raw();
    const char* end = start;
    // The text ends at a quote, which its validation has found; a backslash before it means escapes.
    while (*end != '"' && *end != '\\')
        ++end;
    if (*end == '"') {
        name = std::string_view(start, size_t(end - start));
        return SUCCESS;
    }
    return member.unescaped_key().get(name);
}

// Reads through a value that is not taken, so that a flaw anywhere in the index refuses it whole.
error_code skipValue(ondemand::value value, int level)
{
    ondemand::json_type type;
    SIMDJSON_TRY(value.type().get(type));
    switch (type) {
    case ondemand::json_type::array: {
        if (level > deepestNesting)
            return simdjson::DEPTH_ERROR;
        ondemand::array array;
        SIMDJSON_TRY(value.get_array().get(array));
        for (auto entry : array) {
            ondemand::value item;
            SIMDJSON_TRY(entry.get(item));
            SIMDJSON_TRY(skipValue(item, level + 1));
        }
        return SUCCESS;
    }
    case ondemand::json_type::object: {
        if (level > deepestNesting)
            return simdjson::DEPTH_ERROR;
        ondemand::object object;
        SIMDJSON_TRY(value.get_object().get(object));
        for (auto entry : object) {
            ondemand::field member;
            SIMDJSON_TRY(std::move(entry).get(member));
            std::string_view name;
            SIMDJSON_TRY(nameOf(member, name));
            SIMDJSON_TRY(skipValue(member.value(), level + 1));
        }
        return SUCCESS;
    }
    case ondemand::json_type::number: {
        double number = 0;
        return doubleOf(value, number);
    }
    case ondemand::json_type::string: {
        std::optional<std::string_view> text;
        return stringOf(value, level, text);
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

// The value when it is a string; another type leaves the text empty. Text without escapes is read where
// it stands in the index; only text with escapes is unescaped into the parser's buffer.
error_code stringOf(ondemand::value& value, int level, std::optional<std::string_view>& text)
{
    text.reset();
    ondemand::json_type type;
    SIMDJSON_TRY(value.type().get(type));
    if (type != ondemand::json_type::string)
        return skipValue(value, level);
    const std::string_view token = value.raw_json_token();
    // The token runs from the opening quote to the next token: only white space follows the closing quote.
    const std::string_view raw = token.substr(1, token.find_last_of('"') - 1);
    if (raw.find('\\') != std::string_view::npos)
        return value.get_string().get(text.emplace());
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
    if (number == 0 && digits.find_first_of("123456789") != std::string_view::npos)
        return simdjson::NUMBER_ERROR;
    return SUCCESS;
}

// The value when it is a number; another type leaves it empty.
error_code numberOf(ondemand::value& value, int level, std::optional<double>& number)
{
    number.reset();
    ondemand::json_type type;
    SIMDJSON_TRY(value.type().get(type));
    if (type != ondemand::json_type::number)
        return skipValue(value, level);
    return doubleOf(value, number.emplace());
}

// A string or a number: which of them the member held, if either.
struct Scalar {
    std::optional<std::string_view> text;
    std::optional<double> number;
};

error_code scalarOf(ondemand::value& value, int level, Scalar& scalar)
{
    scalar = Scalar {};
    ondemand::json_type type;
    SIMDJSON_TRY(value.type().get(type));
    if (type == ondemand::json_type::string)
        return stringOf(value, level, scalar.text);
    if (type == ondemand::json_type::number)
        return numberOf(value, level, scalar.number);
    return skipValue(value, level);
}

error_code readText(ondemand::value& value, int level, std::optional<QString>& text)
{
    std::optional<std::string_view> string;
    SIMDJSON_TRY(stringOf(value, level, string));
    text = string ? std::optional<QString>(fromUtf8(*string)) : std::nullopt;
    return SUCCESS;
}

// Texts that run on from element to element (the page, the sound file) are held once while they repeat.
class RepeatedText
{
public:
    error_code read(ondemand::value& value, int level, std::optional<QString>& text)
    {
        std::optional<std::string_view> string;
        SIMDJSON_TRY(stringOf(value, level, string));
        if (!string) {
            text.reset();
            return SUCCESS;
        }
        if (!m_last || *string != m_bytes) {
            m_bytes = *string;
            m_last = fromUtf8(m_bytes);
        }
        text = m_last;
        return SUCCESS;
    }

private:
    std::string_view m_bytes;
    std::optional<QString> m_last;
};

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

// The rectangle of a box string, which is ASCII as a rule: then widened in place rather than decoded into
// a string of its own.
QRectF boxFrom(std::string_view boxString)
{
    QVarLengthArray<char16_t, 128> wide;
    for (const char byte : boxString) {
        if (static_cast<unsigned char>(byte) > 0x7f)
            return PdfContentElement::boxStringToCGRect(fromUtf8(boxString));
        wide.append(char16_t(byte));
    }
    return PdfContentElement::boxStringToCGRect(QStringView(wide.constData(), wide.size()));
}

error_code readBoxes(ondemand::value& value, int level, std::vector<QRectF>& boxes)
{
    boxes.clear();
    ondemand::json_type type;
    SIMDJSON_TRY(value.type().get(type));
    if (type != ondemand::json_type::array)
        return skipValue(value, level);
    ondemand::array array;
    SIMDJSON_TRY(value.get_array().get(array));
    // Gathered first, so that the element holds them in one block of their own size.
    QVarLengthArray<QRectF, 8> read;
    for (auto entry : array) {
        ondemand::value item;
        SIMDJSON_TRY(entry.get(item));
        std::optional<std::string_view> boxString;
        SIMDJSON_TRY(stringOf(item, level + 1, boxString));
        read.append(boxString ? boxFrom(*boxString) : QRectF());
    }
    boxes.assign(read.cbegin(), read.cend());
    return SUCCESS;
}

// A member given twice counts as it is given last.
struct ElementTexts {
    RepeatedText pageNumber;
    RepeatedText soundFileId;
};

error_code readElement(ondemand::object object, int level, ElementTexts& texts, PdfContentElement& element)
{
    for (auto entry : object) {
        ondemand::field member;
        SIMDJSON_TRY(std::move(entry).get(member));
        std::string_view name;
        SIMDJSON_TRY(nameOf(member, name));
        ondemand::value& value = member.value();
        Scalar scalar;
        if (name == "id") {
            SIMDJSON_TRY(readText(value, level + 1, element.id));
        } else if (name == "pageNumber") {
            SIMDJSON_TRY(texts.pageNumber.read(value, level + 1, element.pageNumber));
        } else if (name == "boxes") {
            SIMDJSON_TRY(readBoxes(value, level + 1, element.boxes));
        } else if (name == "soundFileId") {
            SIMDJSON_TRY(texts.soundFileId.read(value, level + 1, element.soundFileId));
        } else if (name == "soundFileBegin") {
            SIMDJSON_TRY(scalarOf(value, level + 1, scalar));
            element.soundFileBegin = seconds(scalar);
        } else if (name == "soundFileEnd") {
            SIMDJSON_TRY(scalarOf(value, level + 1, scalar));
            element.soundFileEnd = seconds(scalar);
        } else if (name == "gaplessToFollow") {
            SIMDJSON_TRY(scalarOf(value, level + 1, scalar));
            element.gaplessToFollow = isOne(scalar);
        } else {
            SIMDJSON_TRY(skipValue(value, level + 1));
        }
    }
    return SUCCESS;
}

error_code readFile(ondemand::object object, int level, SoundpackageSoundFile& file)
{
    for (auto entry : object) {
        ondemand::field member;
        SIMDJSON_TRY(std::move(entry).get(member));
        std::string_view name;
        SIMDJSON_TRY(nameOf(member, name));
        ondemand::value& value = member.value();
        Scalar scalar;
        if (name == "id") {
            SIMDJSON_TRY(readText(value, level + 1, file.id));
        } else if (name == "offset") {
            SIMDJSON_TRY(scalarOf(value, level + 1, scalar));
            file.offset = byteCount(scalar);
        } else if (name == "filesize") {
            SIMDJSON_TRY(scalarOf(value, level + 1, scalar));
            file.filesize = byteCount(scalar);
        } else {
            SIMDJSON_TRY(skipValue(value, level + 1));
        }
    }
    return SUCCESS;
}

// The objects of an array, each read by the reader given; entries that are not objects are no records:
// the next record is the next object.
template <typename Record, typename Read>
error_code readRecords(ondemand::array array, int level, std::vector<Record>& records, Read read)
{
    size_t count = 0;
    SIMDJSON_TRY(array.count_elements().get(count));
    records.reserve(count);
    for (auto entry : array) {
        ondemand::value item;
        SIMDJSON_TRY(entry.get(item));
        ondemand::json_type type;
        SIMDJSON_TRY(item.type().get(type));
        if (type != ondemand::json_type::object) {
            SIMDJSON_TRY(skipValue(item, level + 1));
            continue;
        }
        ondemand::object object;
        SIMDJSON_TRY(item.get_object().get(object));
        Record& record = records.emplace_back();
        SIMDJSON_TRY(read(object, level + 1, record));
    }
    return SUCCESS;
}

// The two arrays of the index's object, read where they stand; either given again replaces what was read.
error_code readIndex(ondemand::document& document, std::optional<SoundpackageIndex>& index)
{
    ondemand::object root;
    SIMDJSON_TRY(document.get_object().get(root));
    constexpr int level = 1;
    SoundpackageIndex read;
    bool elementsRead = false;
    bool filesRead = false;
    for (auto entry : root) {
        ondemand::field member;
        SIMDJSON_TRY(std::move(entry).get(member));
        std::string_view name;
        SIMDJSON_TRY(nameOf(member, name));
        ondemand::value& value = member.value();
        ondemand::json_type type;
        SIMDJSON_TRY(value.type().get(type));
        const bool elements = name == "pdfContentElements";
        const bool files = name == "files";
        if (!(elements || files) || type != ondemand::json_type::array) {
            if (elements)
                elementsRead = false;
            if (files)
                filesRead = false;
            SIMDJSON_TRY(skipValue(value, level + 1));
            continue;
        }
        ondemand::array array;
        SIMDJSON_TRY(value.get_array().get(array));
        if (elements) {
            read.pdfContentElements = {};
            ElementTexts texts;
            SIMDJSON_TRY(readRecords(array, level + 1, read.pdfContentElements,
                [&texts](ondemand::object object, int at, PdfContentElement& element) {
                    return readElement(object, at, texts, element);
                }));
            for (size_t position = 0; position < read.pdfContentElements.size(); ++position)
                read.pdfContentElements[position].position = int(position);
            elementsRead = true;
        } else {
            read.files = {};
            SIMDJSON_TRY(readRecords(array, level + 1, read.files, readFile));
            filesRead = true;
        }
    }
    // Nothing may follow the object.
    if (document.current_location().error() != simdjson::OUT_OF_BOUNDS)
        return simdjson::TRAILING_CONTENT;
    if (elementsRead && filesRead)
        index = std::move(read);
    return SUCCESS;
}

// The index in the text, which may be read up to the given length from its start.
std::optional<SoundpackageIndex> parse(std::string_view text, size_t readable)
{
    // A byte order mark is no part of the JSON.
    if (text.starts_with("\xef\xbb\xbf")) {
        text.remove_prefix(3);
        readable -= 3;
    }
    ondemand::parser parser;
    ondemand::document document;
    std::optional<SoundpackageIndex> index;
    if (parser.iterate(text, readable).get(document) != SUCCESS || readIndex(document, index) != SUCCESS)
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
    const platform::PaddedText text(package, indexOffset, indexLength, simdjson::SIMDJSON_PADDING);
    if (!text.isReadable())
        return { Outcome::Unreadable, {} };
    std::optional<SoundpackageIndex> index = parse(text.text(), text.readable());
    if (!index)
        return { Outcome::NoIndex, {} };
    return { Outcome::Loaded, std::move(*index) };
}

std::optional<SoundpackageIndex> SoundpackageReader::parseIndex(QByteArray text)
{
    // The parser reads ahead in blocks: the bytes past the text must be there to read.
    text.reserve(text.size() + qsizetype(simdjson::SIMDJSON_PADDING));
    return parse(std::string_view(text.constData(), size_t(text.size())), size_t(text.capacity()));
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
