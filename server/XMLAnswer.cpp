#include "server/XMLAnswer.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

namespace
{

QString fromXmlText(const xmlChar* text)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(text));
}

QString qualifiedName(const xmlChar* name, const xmlNs* ns)
{
    const QString local = fromXmlText(name);
    if (ns && ns->prefix)
        return fromXmlText(ns->prefix) + QLatin1Char(':') + local;
    return local;
}

// What the parser tells its callbacks through the context's private pointer.
struct ParseState {
    bool documentTypeSeen = false;
};

// Answers of the service carry no document type; one that does could declare entities or reach for
// external subsets, so the parse stops there.
void refuseDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    static_cast<ParseState*>(parser->_private)->documentTypeSeen = true;
    xmlStopParser(parser);
}

void ignoreError(void*, xmlErrorPtr)
{
}

// Errors that libxml2 raises outside the parser context go to a thread-wide handler: silence it for
// the length of one parse.
class SilencedErrors
{
public:
    SilencedErrors()
        : m_previousHandler(xmlStructuredError)
        , m_previousContext(xmlStructuredErrorContext)
    {
        xmlSetStructuredErrorFunc(nullptr, ignoreError);
    }
    ~SilencedErrors() { xmlSetStructuredErrorFunc(m_previousContext, m_previousHandler); }

private:
    xmlStructuredErrorFunc m_previousHandler;
    void* m_previousContext;
};

} // namespace

XMLAnswer::XMLAnswer(const QByteArray& bytes, qsizetype sizeLimit)
{
    // XML cannot carry NUL, and libxml2 would take one for the end of the text.
    if (bytes.size() > sizeLimit || bytes.contains('\0') || !QByteArrayView(bytes).isValidUtf8())
        return;
    SilencedErrors silenced;
    xmlParserCtxtPtr parser = xmlNewParserCtxt();
    if (!parser)
        return;
    ParseState state;
    parser->_private = &state;
    parser->sax->internalSubset = refuseDocumentType;
    parser->sax->serror = ignoreError;
    parser->sax->error = nullptr;
    parser->sax->warning = nullptr;
    // No XML_PARSE_NOENT and no XML_PARSE_DTDLOAD: nothing outside the answer is ever read. XML_PARSE_HUGE:
    // libxml2's own limits refuse well-formed answers above ten million bytes (a whole library); the size
    // limit bounds the input instead, and without a document type nothing in it can expand.
    xmlDocPtr document = xmlCtxtReadMemory(parser, bytes.constData(), int(bytes.size()), nullptr, "UTF-8",
        XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_NOBLANKS | XML_PARSE_HUGE);
    xmlFreeParserCtxt(parser);
    if (document && (state.documentTypeSeen || !xmlDocGetRootElement(document))) {
        xmlFreeDoc(document);
        document = nullptr;
    }
    m_document = document;
}

XMLAnswer::~XMLAnswer()
{
    if (m_document)
        xmlFreeDoc(m_document);
}

XMLElement XMLAnswer::root() const
{
    return XMLElement(m_document ? xmlDocGetRootElement(m_document) : nullptr);
}

bool XMLAnswer::flagFromRoot(const QString& name) const
{
    return attributeFromRoot(name) == QLatin1String("1");
}

QString XMLElement::name() const
{
    return m_node ? qualifiedName(m_node->name, m_node->ns) : QString();
}

XMLElement XMLElement::lastChildElement(const QString& name) const
{
    if (!m_node)
        return XMLElement();
    for (xmlNode* child = xmlGetLastChild(m_node); child; child = child->prev)
        if (child->type == XML_ELEMENT_NODE && qualifiedName(child->name, child->ns) == name)
            return XMLElement(child);
    return XMLElement();
}

std::vector<XMLElement> XMLElement::childElements(const QString& name) const
{
    std::vector<XMLElement> found;
    if (!m_node)
        return found;
    for (xmlNode* child = m_node->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && qualifiedName(child->name, child->ns) == name)
            found.push_back(XMLElement(child));
    return found;
}

QString XMLElement::attribute(const QString& name) const
{
    if (!m_node)
        return QString();
    for (xmlAttr* attribute = m_node->properties; attribute; attribute = attribute->next) {
        if (qualifiedName(attribute->name, attribute->ns) != name)
            continue;
        xmlChar* value = xmlNodeListGetString(m_node->doc, attribute->children, 1);
        const QString text = value ? fromXmlText(value) : QStringLiteral("");
        xmlFree(value);
        return text;
    }
    return QString();
}

QString XMLElement::text() const
{
    if (!m_node)
        return QString();
    xmlChar* content = xmlNodeGetContent(m_node);
    const QString text = content ? fromXmlText(content) : QStringLiteral("");
    xmlFree(content);
    return text;
}
