/*
 * Splits a form body at each '&' and each field at its first '=', then decodes name and value
 * separately. Any failure in either rejects the whole body. value() searches the pairs from the
 * back.
 */
#include "tools/standin/UrlEncodedForm.h"

#include <QStringDecoder>

namespace standin
{

namespace
{

    int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // '+' becomes a space before any escape is read, so "%2B" still yields a literal plus:
    // "a%20b+c%2B" gives "a b c+". A '%' needs two characters after it, so a trailing "%4" fails.
    std::optional<QString> decodeComponent(QByteArrayView encoded)
    {
        QByteArray bytes;
        bytes.reserve(encoded.size());
        for (qsizetype i = 0; i < encoded.size(); ++i) {
            const char c = encoded[i];
            if (c == '+') {
                bytes.append(' ');
            } else if (c == '%') {
                if (i + 2 >= encoded.size())
                    return std::nullopt;
                const int high = hexValue(encoded[i + 1]);
                const int low = hexValue(encoded[i + 2]);
                if (high < 0 || low < 0)
                    return std::nullopt;
                bytes.append(char(high * 16 + low));
                i += 2;
            } else {
                bytes.append(c);
            }
        }
        // A stateless decoder counts an unfinished multibyte sequence at the end as an error, so a
        // lone "%C3" is rejected.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(bytes);
        if (utf8.hasError())
            return std::nullopt;
        return text;
    }

} // namespace

std::optional<UrlEncodedForm> UrlEncodedForm::parse(QByteArrayView body)
{
    UrlEncodedForm form;
    qsizetype start = 0;
    // The loop runs once past the last '&', so the field after it is read. Empty fields, as in
    // "a=1&&b=2" or after a trailing '&', are skipped, and an empty body gives no pairs.
    while (start <= body.size()) {
        qsizetype end = body.indexOf('&', start);
        if (end < 0)
            end = body.size();
        const QByteArrayView field = body.sliced(start, end - start);
        if (!field.isEmpty()) {
            const qsizetype equals = field.indexOf('=');
            // A field without '=' has an empty value ("flag" gives "flag" and ""), and "=x" gives
            // an empty name with the value "x".
            const auto name = decodeComponent(equals < 0 ? field : field.first(equals));
            const auto value = decodeComponent(equals < 0 ? QByteArrayView() : field.sliced(equals + 1));
            if (!name || !value)
                return std::nullopt;
            form.m_pairs.emplace_back(*name, *value);
        }
        start = end + 1;
    }
    return form;
}

std::optional<QString> UrlEncodedForm::value(const QString& name) const
{
    // The first match from the back is the last one given, so "a=1&a=2" reads "2".
    for (auto it = m_pairs.rbegin(); it != m_pairs.rend(); ++it) {
        if (it->first == name)
            return it->second;
    }
    return std::nullopt;
}

} // namespace standin
