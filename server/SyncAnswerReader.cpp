#include "server/SyncAnswerReader.h"

#include "app/Common.h"
#include "model/Book.h"
#include "model/Product.h"
#include "platform/store/ObjectContext.h"
#include "server/XMLAnswerBuffer.h"
#include "server/XMLAnswerParser.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>

namespace
{

struct BookValue {
    const char* name;
    int attribute;
    bool isNumber;
};

// The value elements of a book, in the order the rows take them.
const BookValue bookValues[] = {
    { "title", Book::TitleAttribute, false },
    { "author", Book::AuthorAttribute, false },
    { "language", Book::LanguageAttribute, false },
    { "numberofpages", Book::NumberOfPagesAttribute, true },
    { "defaultpage", Book::DefaultPageAttribute, true },
    { "isbn", Book::IsbnAttribute, false },
    { "publishyear", Book::PublishYearAttribute, false },
    { "productidentifier", Book::ProductIdentifierAttribute, false },
    { "textdescription", Book::TextDescriptionAttribute, false },
    { "latestelementsetversion", Book::LatestElementSetVersionAttribute, true },
    { "latestelementsetfilesize", Book::LatestElementSetFilesizeAttribute, true },
};

// Stand-ins for the first and last child of an element inside a value: the parser asks only whether
// there is one and whether it is text.
xmlNode textChild = [] {
    xmlNode node {};
    node.type = XML_TEXT_NODE;
    return node;
}();
xmlNode otherChild = [] {
    xmlNode node {};
    node.type = XML_ELEMENT_NODE;
    return node;
}();

// An element name without a prefix, as the tree readers compare qualified names.
bool isNamed(const unsigned char* name, const unsigned char* prefix, const char* wanted)
{
    return !prefix && std::strcmp(reinterpret_cast<const char*>(name), wanted) == 0;
}

QByteArrayView bytes(const unsigned char* begin, const unsigned char* end)
{
    return QByteArrayView(reinterpret_cast<const char*>(begin), end - begin);
}

// The value of the unprefixed attribute, or a null view when there is none. Each attribute takes five
// entries: name, prefix, namespace, value and the value's end.
QByteArrayView attribute(int count, const unsigned char** attributes, const char* name)
{
    for (int i = 0; i < count; ++i) {
        const unsigned char** entry = attributes + 5 * i;
        if (isNamed(entry[0], entry[1], name)) {
            // A value always has an address, an empty one too.
            const QByteArrayView value = bytes(entry[3], entry[4]);
            return value.isNull() ? QByteArrayView("", 0) : value;
        }
    }
    return {};
}

QString text(QByteArrayView utf8)
{
    return utf8.isEmpty() ? QStringLiteral("") : QString::fromUtf8(utf8);
}

// Absent or not a number: 0.
qint32 integer(QByteArrayView utf8)
{
    return numberFromString(utf8.isNull() ? QString() : text(utf8)).value_or(0);
}

void setTextIfPresent(platform::ManagedObject* object, int attribute, QByteArrayView utf8)
{
    if (!utf8.isNull())
        object->setUtf8Value(attribute, utf8);
}

SyncAnswerReader* readerOf(void* context)
{
    return static_cast<SyncAnswerReader*>(XMLAnswerParser::eventState(context));
}

} // namespace

SyncAnswerReader::SyncAnswerReader(platform::ObjectContext* context)
    : m_context(context)
{
}

SyncAnswerReader::~SyncAnswerReader() = default;

bool SyncAnswerReader::read(XMLAnswerBuffer&& answer, qsizetype sizeLimit)
{
    xmlSAXHandler handlers {};
    handlers.startElementNs = startElement;
    handlers.endElementNs = endElement;
    handlers.characters = characters;
    handlers.comment = comment;
    handlers.processingInstruction = instruction;
    m_roles.reserve(16);
    m_valueElements.reserve(16);
    const bool readable = XMLAnswerParser::parseEvents(std::move(answer), sizeLimit, handlers, this);
    m_roles = {};
    m_valueElements = {};
    m_text = QByteArray();
    if (!readable) {
        takeBack();
        m_rootAttributes.clear();
    }
    m_made = {};
    return readable;
}

void SyncAnswerReader::takeBack()
{
    if (!m_made.empty())
        m_context->discardInsertedObjects(m_made);
    m_made.clear();
    m_products.clear();
    m_product = nullptr;
    m_book = nullptr;
}

void SyncAnswerReader::startElement(void* context, const unsigned char* name, const unsigned char* prefix,
    const unsigned char*, int, const unsigned char**, int attributeCount, int, const unsigned char** attributes)
{
    SyncAnswerReader* reader = readerOf(context);
    reader->m_roles.push_back(reader->roleOf(context, name, prefix, attributeCount, attributes));
}

SyncAnswerReader::Role SyncAnswerReader::roleOf(void* context, const unsigned char* name, const unsigned char* prefix,
    int attributeCount, const unsigned char** attributes)
{
    if (m_roles.empty()) {
        readRoot(attributeCount, attributes);
        return Role::Root;
    }
    switch (m_roles.back()) {
    case Role::Root:
        if (!isNamed(name, prefix, "products"))
            return Role::Other;
        // Of several products elements the last counts: what the earlier ones made goes.
        takeBack();
        return Role::Products;
    case Role::Products:
        return isNamed(name, prefix, "product") && startProduct(context, attributeCount, attributes) ? Role::Product
                                                                                                     : Role::Other;
    case Role::Product:
        if (!isNamed(name, prefix, "book"))
            return Role::Other;
        startBook(context, attributeCount, attributes);
        return Role::Book;
    case Role::Book:
        for (int value = 0; value < int(std::size(bookValues)); ++value) {
            if (isNamed(name, prefix, bookValues[value].name)) {
                m_value = value;
                m_text.resize(0);
                enterValueElement(context);
                return Role::Value;
            }
        }
        return Role::Other;
    case Role::Value:
    case Role::InsideValue:
        noteChild(false);
        enterValueElement(context);
        return Role::InsideValue;
    case Role::Other:
        break;
    }
    return Role::Other;
}

void SyncAnswerReader::readRoot(int attributeCount, const unsigned char** attributes)
{
    for (int i = 0; i < attributeCount; ++i) {
        const unsigned char** entry = attributes + 5 * i;
        QString name = QString::fromUtf8(reinterpret_cast<const char*>(entry[0]));
        if (entry[1])
            name = QString::fromUtf8(reinterpret_cast<const char*>(entry[1])) + QLatin1Char(':') + name;
        m_rootAttributes.insert(name, text(bytes(entry[3], entry[4])));
    }
    // An answer that signs the user out merges nothing.
    m_makesRows = m_context && m_rootAttributes.value(QStringLiteral("forcelogout")) != QLatin1String("1");
}

bool SyncAnswerReader::startProduct(void* context, int attributeCount, const unsigned char** attributes)
{
    if (!m_makesRows)
        return false;
    // Only products of type 1 are kept: others make no row at all, and their books are not read.
    const qint32 type = integer(attribute(attributeCount, attributes, "type"));
    if (type != 1)
        return false;
    if (++m_productCount > maximumProductCount) {
        XMLAnswerParser::refuse(context);
        return false;
    }
    // The plain insert leaves the texts without a value, so that the merge can tell which ones the entry
    // left out.
    auto* product = static_cast<Product*>(m_context->insertNewObject(Product::entityName));
    m_made.push_back(product);
    product->setDbid(integer(attribute(attributeCount, attributes, "id")));
    product->setType(type);
    setTextIfPresent(product, Product::TitleAttribute, attribute(attributeCount, attributes, "title"));
    setTextIfPresent(product, Product::AuthorAttribute, attribute(attributeCount, attributes, "author"));
    setTextIfPresent(product, Product::PublisherAttribute, attribute(attributeCount, attributes, "publisher"));
    setTextIfPresent(product, Product::CategoryAttribute, attribute(attributeCount, attributes, "category"));
    m_product = product;
    return true;
}

void SyncAnswerReader::startBook(void* context, int attributeCount, const unsigned char** attributes)
{
    if (++m_bookCount > maximumBookCount) {
        XMLAnswerParser::refuse(context);
        m_book = nullptr;
        return;
    }
    // Every text the empty-string insert would set is one the entry either gives or leaves without a
    // value, so the plain insert makes the same row.
    auto* book = static_cast<Book*>(m_context->insertNewObject(Book::entityName));
    m_made.push_back(book);
    book->setDbid(integer(attribute(attributeCount, attributes, "id")));
    setTextIfPresent(book, Book::DegrAttribute, attribute(attributeCount, attributes, "degr"));
    m_book = book;
}

void SyncAnswerReader::endElement(void* context, const unsigned char*, const unsigned char*, const unsigned char*)
{
    SyncAnswerReader* reader = readerOf(context);
    const Role role = reader->m_roles.back();
    reader->m_roles.pop_back();
    switch (role) {
    case Role::Value:
        reader->leaveValueElement(context);
        reader->finishValue();
        break;
    case Role::InsideValue:
        reader->leaveValueElement(context);
        break;
    case Role::Book:
        if (reader->m_book)
            reader->m_book->setParentProduct(reader->m_product);
        reader->m_book = nullptr;
        break;
    case Role::Product:
        reader->m_products.push_back(reader->m_product);
        reader->m_product = nullptr;
        break;
    case Role::Root:
    case Role::Products:
    case Role::Other:
        break;
    }
}

void SyncAnswerReader::finishValue()
{
    if (!m_book)
        return;
    const BookValue& value = bookValues[m_value];
    // The last element of a name counts: each one read replaces what an earlier one gave.
    if (value.isNumber)
        m_book->setInt32Value(value.attribute, integer(QByteArrayView(m_text.constData(), m_text.size())));
    else
        m_book->setUtf8Value(value.attribute, QByteArrayView(m_text.constData(), m_text.size()));
}

void SyncAnswerReader::characters(void* context, const unsigned char* text, int length)
{
    SyncAnswerReader* reader = readerOf(context);
    if (reader->m_valueElements.empty())
        return;
    reader->m_text.append(reinterpret_cast<const char*>(text), length);
    reader->noteChild(true);
}

void SyncAnswerReader::comment(void* context, const unsigned char*)
{
    SyncAnswerReader* reader = readerOf(context);
    if (!reader->m_valueElements.empty())
        reader->noteChild(false);
}

void SyncAnswerReader::instruction(void* context, const unsigned char*, const unsigned char*)
{
    comment(context, nullptr);
}

void SyncAnswerReader::enterValueElement(void* context)
{
    xmlNode element {};
    element.type = XML_ELEMENT_NODE;
    m_valueElements.push_back(element);
    // The parser's judgement of blank text looks at the current node's first and last child.
    static_cast<xmlParserCtxtPtr>(context)->node = &m_valueElements.back();
}

void SyncAnswerReader::leaveValueElement(void* context)
{
    m_valueElements.pop_back();
    static_cast<xmlParserCtxtPtr>(context)->node = m_valueElements.empty() ? nullptr : &m_valueElements.back();
}

void SyncAnswerReader::noteChild(bool isText)
{
    xmlNode& element = m_valueElements.back();
    xmlNode* child = isText ? &textChild : &otherChild;
    if (!element.children)
        element.children = child;
    element.last = child;
}
