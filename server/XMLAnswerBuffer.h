#pragma once

#include <QByteArrayView>

struct _xmlParserInputBuffer;

// The bytes of an answer, held where libxml2 reads them from: an answer collected here while it arrives
// is parsed without being copied first, which for a library of 100 MiB saves as much memory again and
// the time it takes to touch it.
class XMLAnswerBuffer
{
public:
    XMLAnswerBuffer();
    explicit XMLAnswerBuffer(QByteArrayView bytes);
    ~XMLAnswerBuffer();
    XMLAnswerBuffer(XMLAnswerBuffer&& other) noexcept;
    XMLAnswerBuffer& operator=(XMLAnswerBuffer&& other) noexcept;
    XMLAnswerBuffer(const XMLAnswerBuffer&) = delete;
    XMLAnswerBuffer& operator=(const XMLAnswerBuffer&) = delete;

    // False when memory ran out; the buffer then holds nothing.
    bool append(QByteArrayView bytes);
    QByteArrayView bytes() const;
    void clear();
    // Hands the buffer to libxml2, which frees it; this one is empty afterwards.
    _xmlParserInputBuffer* release();

private:
    _xmlParserInputBuffer* m_buffer;
};
