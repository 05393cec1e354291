#pragma once

#include "tools/standin/Account.h"

#include <QString>

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace standin
{

// The accounts, the access keys issued at sign-in and the web sessions of the Feide page. Used from the
// server's threads and the test's thread at once.
class AccountRegistry
{
public:
    // Adds the account, replacing one with the same user id.
    void add(const Account& account);
    std::vector<Account> all() const;
    std::optional<Account> find(int userId) const;

    // E-mail addresses compare without regard to case, passwords exactly.
    std::optional<Account> findByCredentials(const QString& email, const QString& password) const;
    std::optional<Account> findByFeideCredentials(const QString& username, const QString& password) const;

    // A new random key for the user; earlier keys stay valid (other computers) until ended.
    QString issueKey(int userId);
    bool keyIsValid(int userId, const QString& key) const;
    // Ends the key; false when it was not a live key of that user.
    bool endKey(int userId, const QString& key);

    // A new web session (the value of the session cookie) for the user.
    QString startSession(int userId);
    std::optional<Account> sessionAccount(const QString& sessionId) const;

private:
    std::optional<Account> findLocked(int userId) const;

    mutable std::mutex m_mutex;
    std::vector<Account> m_accounts;
    std::set<std::pair<int, QString>> m_keys;
    std::map<QString, int> m_sessions;
};

} // namespace standin
