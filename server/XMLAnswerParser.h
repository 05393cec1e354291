#pragma once

#include <QByteArray>

class XMLAnswerBuffer;
struct _xmlDoc;
struct _xmlSAXHandler;

// The one way answers of the service reach libxml2, for the tree readers and for the streaming reader
// of the library alike, so that both see the same document. Bytes above the size limit, with a NUL or
// not UTF-8 are refused unread; a document type declaration (which could declare entities or reach for
// outside files) stops the parse before anything in it is read and refuses the answer; nothing comes from
// the network or the file system, and errors are reported nowhere. Blank text between elements is
// dropped and CDATA sections read as text. An encoding named in the answer is ignored: answers are UTF-8.
// The size limit bounds the document, so libxml2's own limits for huge documents are lifted.
class XMLAnswerParser
{
public:
    // The document tree, or null when the answer is unreadable.
    static _xmlDoc* parseTree(const QByteArray& bytes, qsizetype sizeLimit);
    // Parses without building anything, straight from the buffer, which it empties: libxml2 calls the
    // handlers' element, text, comment and instruction callbacks with its parser context, from which
    // eventState() gives `state`. Character and entity references in attribute values come resolved.
    // True when the answer is readable.
    static bool parseEvents(XMLAnswerBuffer&& answer, qsizetype sizeLimit, const _xmlSAXHandler& handlers, void* state);
    static void* eventState(void* context);
    // Stops the parse from inside a callback; the answer then counts as unreadable.
    static void refuse(void* context);
};
