#include "server/XMLAnswerParser.h"

#include "server/XMLAnswerBuffer.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <memory>

namespace
{

// What the parser's callbacks reach through the context's private pointer.
struct ParseState {
    bool refused = false;
    void* eventState = nullptr;
};

// No XML_PARSE_DTDLOAD: nothing outside the answer is ever read. XML_PARSE_HUGE: libxml2's own limits
// refuse well-formed answers above ten million bytes (a whole library); the size limit bounds the input
// instead, and without a document type nothing in it can expand.
constexpr int treeOptions
    = XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_NOBLANKS | XML_PARSE_HUGE | XML_PARSE_IGNORE_ENC;
// XML_PARSE_NOENT resolves character references in attribute values before the callbacks see them; with
// the document type refused, the five predefined entities are the only ones there are.
constexpr int eventOptions = treeOptions | XML_PARSE_NOENT;

void refuseDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    XMLAnswerParser::refuse(context);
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

bool acceptable(QByteArrayView bytes, qsizetype sizeLimit)
{
    // XML cannot carry NUL, and libxml2 would take one for the end of the text.
    return bytes.size() <= sizeLimit && bytes.size() < INT_MAX && !bytes.contains('\0') && bytes.isValidUtf8();
}

struct ParserDeleter {
    void operator()(xmlParserCtxtPtr parser) const { xmlFreeParserCtxt(parser); }
};
using Parser = std::unique_ptr<xmlParserCtxt, ParserDeleter>;

// Parses the whole answer from one buffer, as xmlCtxtReadMemory does: libxml2's judgement of blank
// text depends on what follows it, so the answer is never fed in pieces.
bool parse(xmlParserCtxtPtr parser, XMLAnswerBuffer&& answer, ParseState* state, int options)
{
    parser->_private = state;
    parser->sax->internalSubset = refuseDocumentType;
    parser->sax->serror = ignoreError;
    parser->sax->error = nullptr;
    parser->sax->warning = nullptr;
    xmlParserInputBufferPtr input = answer.release();
    xmlParserInputPtr stream = input ? xmlNewIOInputStream(parser, input, XML_CHAR_ENCODING_NONE) : nullptr;
    if (!stream) {
        xmlFreeParserInputBuffer(input);
        return false;
    }
    inputPush(parser, stream);
    xmlCtxtUseOptions(parser, options);
    xmlParseDocument(parser);
    return parser->wellFormed && !state->refused;
}

} // namespace

_xmlDoc* XMLAnswerParser::parseTree(const QByteArray& bytes, qsizetype sizeLimit)
{
    if (!acceptable(bytes, sizeLimit))
        return nullptr;
    SilencedErrors silenced;
    Parser parser(xmlNewParserCtxt());
    if (!parser)
        return nullptr;
    ParseState state;
    const bool readable = parse(parser.get(), XMLAnswerBuffer(bytes), &state, treeOptions);
    xmlDocPtr document = parser->myDoc;
    parser->myDoc = nullptr;
    if (document && (!readable || !xmlDocGetRootElement(document))) {
        xmlFreeDoc(document);
        document = nullptr;
    }
    return document;
}

bool XMLAnswerParser::parseEvents(
    XMLAnswerBuffer&& answer, qsizetype sizeLimit, const _xmlSAXHandler& handlers, void* state)
{
    XMLAnswerBuffer buffer = std::move(answer);
    if (!acceptable(buffer.bytes(), sizeLimit))
        return false;
    SilencedErrors silenced;
    Parser parser(xmlNewParserCtxt());
    if (!parser)
        return false;
    *parser->sax = handlers;
    parser->sax->initialized = XML_SAX2_MAGIC;
    ParseState parseState;
    parseState.eventState = state;
    const bool readable = parse(parser.get(), std::move(buffer), &parseState, eventOptions);
    // Callbacks may point the context at nodes of their own.
    parser->node = nullptr;
    return readable;
}

void* XMLAnswerParser::eventState(void* context)
{
    return static_cast<ParseState*>(static_cast<xmlParserCtxtPtr>(context)->_private)->eventState;
}

void XMLAnswerParser::refuse(void* context)
{
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    static_cast<ParseState*>(parser->_private)->refused = true;
    xmlStopParser(parser);
}
