/*
 * Checks the client constant and, for requests naming a user, recomputes the check value from the
 * template and the sent numbers and compares it. strictInteger limits the numbers to the form the
 * reader writes, checkValue fills the template, and verify turns the comparison into a verdict and
 * the user id.
 */
#include "tools/standin/ClientCheck.h"

#include <QCryptographicHash>

#include <array>
#include <stdexcept>

namespace standin
{

namespace
{

    // The reader writes the numbers with "%i": an optional minus sign and decimal digits, nothing else.
    std::optional<int> strictInteger(const std::optional<QString>& text)
    {
        if (!text || text->isEmpty())
            return std::nullopt;
        // A lone "-" leaves no digits and fails; "-12" is checked as "12" and then read with its
        // sign.
        const QString digits = text->startsWith(u'-') ? text->mid(1) : *text;
        if (digits.isEmpty())
            return std::nullopt;
        for (QChar c : digits) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
        }
        bool ok = false;
        // Digits can still overflow an int, as with "99999999999"; ok is then false.
        const int value = text->toInt(&ok, 10);
        if (!ok)
            return std::nullopt;
        return value;
    }

} // namespace

ClientCheck::ClientCheck(QString clientNonce, QString checkTemplate)
    : m_clientNonce(std::move(clientNonce))
    , m_checkTemplate(std::move(checkTemplate))
{
    // The template is filled by substitution, never handed to printf as a format.
    if (m_checkTemplate.count(QStringLiteral("%i")) != 3 || m_checkTemplate.count(u'%') != 3)
        throw std::invalid_argument("the check template must hold exactly three %i and no other %");
}

QString ClientCheck::checkValue(int userId, int random, int time) const
{
    const std::array<int, 3> values { userId, random, time };
    QString text;
    size_t next = 0;
    for (qsizetype i = 0; i < m_checkTemplate.size(); ++i) {
        // The constructor allows "%" only as part of "%i", so each "%" takes the next number and
        // ++i skips its "i": "a%ib%ic%i" with 7, 42 and 1000 becomes "a7b42c1000" before hashing.
        if (m_checkTemplate[i] == u'%') {
            text += QString::number(values[next++]);
            ++i;
        } else {
            text += m_checkTemplate[i];
        }
    }
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

ClientCheck::Outcome ClientCheck::verify(const UrlEncodedForm& form) const
{
    // A missing x_nonce is an empty optional and never equals the constant, so it counts as an
    // unknown client.
    if (form.value(QStringLiteral("x_nonce")) != m_clientNonce)
        return { Verdict::UnknownClient, std::nullopt };
    const auto userIdText = form.value(QStringLiteral("x_user_id"));
    // Without x_user_id the request is anonymous, and no check values are needed.
    if (!userIdText)
        return { Verdict::Accepted, std::nullopt };

    const auto userId = strictInteger(userIdText);
    const auto random = strictInteger(form.value(QStringLiteral("x_cr")));
    const auto time = strictInteger(form.value(QStringLiteral("x_ct")));
    const auto key = form.value(QStringLiteral("x_ckey"));
    if (!userId || !random || !time || !key)
        return { Verdict::BadCheckValues, std::nullopt };
    // An x_cr of 0 or 99999 is refused.
    if (*random < minimumRandom || *random > maximumRandom)
        return { Verdict::BadCheckValues, std::nullopt };
    // Exact comparison: the reader writes lower-case digits, so upper case is a different client.
    if (*key != checkValue(*userId, *random, *time))
        return { Verdict::BadCheckValues, std::nullopt };
    return { Verdict::Accepted, userId };
}

} // namespace standin
