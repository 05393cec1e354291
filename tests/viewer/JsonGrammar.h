#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QStringDecoder>

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>

// Whether a text is one JSON document, as RFC 8259 writes the grammar, read here apart from either reader:
// UTF-8 throughout, no control character in a string, only the escapes the grammar names. Two limits of the
// streaming reader's parser, which no index a program writes comes near, hold here too: no surrogate escape
// without its other half (such a text names no character) and no exponent of more than 19 digits. A byte
// order mark may come first, as the tree reader allows. How deep the text nests and how large its numbers
// are is left to the tree reader to judge.
class JsonGrammar
{
public:
    static bool accepts(const QByteArray& text)
    {
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString decoded = utf8(text);
        if (utf8.hasError())
            return false;
        JsonGrammar grammar(text.startsWith("\xef\xbb\xbf") ? text.mid(3) : text);
        grammar.space();
        if (!grammar.value())
            return false;
        grammar.space();
        return grammar.m_at == grammar.m_text.size();
    }

private:
    explicit JsonGrammar(const QByteArray& text)
        : m_text(text)
    {
    }

    char peek() const { return m_at < m_text.size() ? m_text[m_at] : '\0'; }
    bool take(char c)
    {
        if (m_at >= m_text.size() || m_text[m_at] != c)
            return false;
        ++m_at;
        return true;
    }
    void space()
    {
        while (m_at < m_text.size() && QByteArrayView(" \t\n\r").contains(m_text[m_at]))
            ++m_at;
    }
    bool digits()
    {
        const qsizetype start = m_at;
        while (peek() >= '0' && peek() <= '9')
            ++m_at;
        return m_at > start;
    }
    bool word(QByteArrayView word)
    {
        if (!QByteArrayView(m_text).sliced(std::min(m_at, m_text.size())).startsWith(word))
            return false;
        m_at += word.size();
        return true;
    }

    bool value()
    {
        switch (peek()) {
        case '{':
            return sequence('}', [this] { return string() && (space(), take(':')) && (space(), value()); });
        case '[':
            return sequence(']', [this] { return value(); });
        case '"':
            return string();
        case 't':
            return word("true");
        case 'f':
            return word("false");
        case 'n':
            return word("null");
        default:
            return number();
        }
    }

    bool sequence(char close, const std::function<bool()>& entry)
    {
        ++m_at;
        space();
        if (take(close))
            return true;
        do {
            space();
            if (!entry())
                return false;
            space();
        } while (take(','));
        return take(close);
    }

    bool number()
    {
        take('-');
        if (!take('0') && !(peek() >= '1' && peek() <= '9' && digits()))
            return false;
        if (take('.') && !digits())
            return false;
        if (take('e') || take('E')) {
            if (!take('+'))
                take('-');
            const qsizetype start = m_at;
            return digits() && m_at - start <= 19;
        }
        return true;
    }

    // Four hexadecimal digits after "\u".
    std::optional<ushort> unit()
    {
        const QByteArray digits = m_text.mid(m_at, 4);
        if (digits.size() != 4
            || !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(uchar(c)); }))
            return std::nullopt;
        m_at += 4;
        return digits.toUShort(nullptr, 16);
    }

    bool string()
    {
        if (!take('"'))
            return false;
        while (m_at < m_text.size()) {
            const uchar c = uchar(m_text[m_at++]);
            if (c == '"')
                return true;
            if (c < 0x20)
                return false;
            if (c != '\\')
                continue;
            const char escape = peek();
            ++m_at;
            if (QByteArrayView("\"\\/bfnrt").contains(escape))
                continue;
            if (escape != 'u')
                return false;
            const std::optional<ushort> code = unit();
            if (!code || QChar::isLowSurrogate(*code))
                return false;
            if (QChar::isHighSurrogate(*code)) {
                if (!word("\\u"))
                    return false;
                const std::optional<ushort> low = unit();
                if (!low || !QChar::isLowSurrogate(*low))
                    return false;
            }
        }
        return false;
    }

    QByteArray m_text;
    qsizetype m_at = 0;
};
