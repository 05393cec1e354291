#pragma once

#include "tools/standin/UrlEncodedForm.h"

#include <QString>

#include <optional>

namespace standin
{

// The service's proof that a request comes from the reader: the client constant in `x_nonce` and, on a
// signed-in request, `x_ckey` = SHA-1 (lower-case hex) of the check template filled with `x_user_id`,
// `x_cr` and `x_ct` in that order. The access key is not looked at here (that needs the accounts), nor is
// `x_ct` compared with the clock: the check value already ties it to the request.
class ClientCheck
{
public:
    enum class Verdict { Accepted, UnknownClient, BadCheckValues };

    struct Outcome {
        Verdict verdict = Verdict::UnknownClient;
        std::optional<int> userId; // set on an accepted signed-in request
    };

    // Throws std::invalid_argument unless the template holds exactly three "%i" and no other "%".
    ClientCheck(QString clientNonce, QString checkTemplate);

    const QString& clientNonce() const { return m_clientNonce; }
    const QString& checkTemplate() const { return m_checkTemplate; }

    Outcome verify(const UrlEncodedForm& form) const;

    // The check value that the reader sends for these numbers.
    QString checkValue(int userId, int random, int time) const;

    // The lowest and highest random number a reader draws for `x_cr`.
    static constexpr int minimumRandom = 1;
    static constexpr int maximumRandom = 99998;

private:
    QString m_clientNonce;
    QString m_checkTemplate;
};

} // namespace standin
