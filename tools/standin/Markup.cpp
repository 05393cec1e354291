/*
 * Escapes a string for XML or HTML one UTF-16 unit at a time, copying valid surrogate pairs whole
 * and mapping every other unit to itself, a reference or U+FFFD.
 */
#include "tools/standin/Markup.h"

namespace standin
{

QString Markup::escape(const QString& text)
{
    QString escaped;
    // The input length is only a starting capacity, since each escape adds several units.
    escaped.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A high surrogate followed by a low one is a valid pair: both units are copied and the
        // index skips the second. Lone halves fall through to the default case and are replaced.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            escaped += c;
            escaped += text[++i];
            continue;
        }
        const char16_t code = c.unicode();
        switch (code) {
        case u'&':
            escaped += QStringLiteral("&amp;");
            break;
        case u'<':
            escaped += QStringLiteral("&lt;");
            break;
        case u'>':
            escaped += QStringLiteral("&gt;");
            break;
        case u'"':
            escaped += QStringLiteral("&quot;");
            break;
        case u'\'':
            escaped += QStringLiteral("&#39;");
            break;
        // As references, so that attribute normalisation and line-end handling keep them as they are.
        case u'\t':
            escaped += QStringLiteral("&#9;");
            break;
        case u'\n':
            escaped += QStringLiteral("&#10;");
            break;
        case u'\r':
            escaped += QStringLiteral("&#13;");
            break;
        default:
            // The controls below 0x20 that reach this point are only those other than tab, line
            // feed and carriage return, which were matched above.
            if (code < 0x20 || c.isSurrogate() || code == 0xFFFE || code == 0xFFFF)
                escaped += QChar(QChar::ReplacementCharacter);
            else
                escaped += c;
        }
    }
    return escaped;
}

} // namespace standin
