// Feeds arbitrary bytes, as a sign-in answer ("login", "login_with_existing_session"), to the readers of
// the signed-in user: the user id as the number the program signs in with, the key, the name, the address,
// and the Feide user's name and type.
#include "app/Common.h"
#include "server/XMLAnswer.h"

#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const XMLAnswer answer(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    answer.flagFromRoot(QStringLiteral("success"));
    answer.elementFromRoot(QStringLiteral("errormessage")).text();
    answer.elementFromRoot(QStringLiteral("apiaccesskey")).text();
    const XMLElement user = answer.elementFromRoot(QStringLiteral("user"));
    const QString id = user.attribute(QStringLiteral("id"));
    // The user signed in is the one the answer names: an id is taken only as a decimal number of ASCII
    // digits, signed or not, with blanks around it, and taken at its value.
    if (const std::optional<qint32> number = numberFromString(id)) {
        const QString digits = id.trimmed();
        qsizetype at = digits.startsWith(u'-') || digits.startsWith(u'+') ? 1 : 0;
        if (at == digits.size())
            std::abort();
        qint64 value = 0;
        for (; at < digits.size(); ++at) {
            const char16_t c = digits[at].unicode();
            if (c < u'0' || c > u'9')
                std::abort();
            value = std::min<qint64>(value * 10 + (c - u'0'), qint64(1) << 40);
        }
        if ((digits.startsWith(u'-') ? -value : value) != *number)
            std::abort();
    }
    for (const char* child : { "email", "fullname", "username", "usertype" })
        user.lastChildElement(QLatin1String(child)).text();
    return 0;
}
