/*
 * Holds an answer's bytes in one libxml2 parser input buffer, created on the first non-empty
 * append and freed by clear, the destructor or a failed append. bytes() reads the content in
 * place, and release() passes ownership to the parser, so an object either owns no buffer or owns
 * one holding everything appended since it was last emptied.
 */
#include "server/XMLAnswerBuffer.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>

#include <climits>
#include <utility>

XMLAnswerBuffer::XMLAnswerBuffer()
    : m_buffer(nullptr)
{
}

XMLAnswerBuffer::XMLAnswerBuffer(QByteArrayView bytes)
    : m_buffer(nullptr)
{
    append(bytes);
}

XMLAnswerBuffer::~XMLAnswerBuffer()
{
    clear();
}

XMLAnswerBuffer::XMLAnswerBuffer(XMLAnswerBuffer&& other) noexcept
    : m_buffer(std::exchange(other.m_buffer, nullptr))
{
}

XMLAnswerBuffer& XMLAnswerBuffer::operator=(XMLAnswerBuffer&& other) noexcept
{
    if (this != &other) {
        clear();
        m_buffer = std::exchange(other.m_buffer, nullptr);
    }
    return *this;
}

bool XMLAnswerBuffer::append(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return true;
    // libxml2 counts in int; larger answers are refused long before.
    if (bytes.size() > INT_MAX - qsizetype(this->bytes().size())) {
        clear();
        return false;
    }
    if (!m_buffer)
        m_buffer = xmlAllocParserInputBuffer(XML_CHAR_ENCODING_NONE);
    if (!m_buffer || xmlParserInputBufferPush(m_buffer, int(bytes.size()), bytes.data()) < 0) {
        clear();
        return false;
    }
    return true;
}

QByteArrayView XMLAnswerBuffer::bytes() const
{
    if (!m_buffer)
        return QByteArrayView("", 0);
    return QByteArrayView(
        reinterpret_cast<const char*>(xmlBufContent(m_buffer->buffer)), qsizetype(xmlBufUse(m_buffer->buffer)));
}

void XMLAnswerBuffer::clear()
{
    if (m_buffer)
        xmlFreeParserInputBuffer(m_buffer);
    m_buffer = nullptr;
}

_xmlParserInputBuffer* XMLAnswerBuffer::release()
{
    // The parser gets an empty buffer rather than null when nothing was appended; only a failed
    // allocation hands over null.
    if (!m_buffer)
        m_buffer = xmlAllocParserInputBuffer(XML_CHAR_ENCODING_NONE);
    return std::exchange(m_buffer, nullptr);
}
