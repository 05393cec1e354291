/*
 * Keeps the service's accounts, sign-in keys and sessions in memory behind one mutex, so calls
 * from several threads see a consistent state. Accounts are unique by userId, since adding one
 * replaces any with the same id. Keys are (userId, key) pairs valid until ended, and a user may
 * hold several. A session maps a random id to a userId and resolves to the account at lookup time,
 * so a replaced account yields its newer data and a removed one yields none. findLocked is the
 * lookup for callers already holding the lock.
 */
#include "tools/standin/AccountRegistry.h"

#include <QRandomGenerator>

#include <algorithm>

namespace standin
{

namespace
{

    QString randomToken()
    {
        // Twenty bytes filled as five 32-bit words from the system generator, then written as 40
        // hex characters.
        QByteArray bytes(20, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        return QString::fromLatin1(bytes.toHex());
    }

} // namespace

void AccountRegistry::add(const Account& account)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_accounts, [&](const Account& held) { return held.userId == account.userId; });
    m_accounts.push_back(account);
}

std::vector<Account> AccountRegistry::all() const
{
    std::lock_guard lock(m_mutex);
    return m_accounts;
}

std::optional<Account> AccountRegistry::find(int userId) const
{
    std::lock_guard lock(m_mutex);
    return findLocked(userId);
}

std::optional<Account> AccountRegistry::findLocked(int userId) const
{
    const auto it = std::find_if(
        m_accounts.begin(), m_accounts.end(), [&](const Account& account) { return account.userId == userId; });
    if (it == m_accounts.end())
        return std::nullopt;
    return *it;
}

std::optional<Account> AccountRegistry::findByCredentials(const QString& email, const QString& password) const
{
    std::lock_guard lock(m_mutex);
    for (const Account& account : m_accounts) {
        // Email matches case-insensitively and password exactly; an empty email never matches,
        // even an account whose email is empty.
        if (!email.isEmpty() && account.email.compare(email, Qt::CaseInsensitive) == 0 && account.password == password)
            return account;
    }
    return std::nullopt;
}

std::optional<Account> AccountRegistry::findByFeideCredentials(const QString& username, const QString& password) const
{
    std::lock_guard lock(m_mutex);
    for (const Account& account : m_accounts) {
        // Unlike email, the Feide username must match exactly, case included.
        if (!username.isEmpty() && account.feideUsername == username && account.password == password)
            return account;
    }
    return std::nullopt;
}

QString AccountRegistry::issueKey(int userId)
{
    // The token is made before locking, so the lock is held only for the insertion.
    const QString key = randomToken();
    std::lock_guard lock(m_mutex);
    m_keys.emplace(userId, key);
    return key;
}

bool AccountRegistry::keyIsValid(int userId, const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_keys.contains({ userId, key });
}

bool AccountRegistry::endKey(int userId, const QString& key)
{
    std::lock_guard lock(m_mutex);
    // Returns true only if the pair existed, so ending the same key twice gives false the second
    // time.
    return m_keys.erase({ userId, key }) > 0;
}

QString AccountRegistry::startSession(int userId)
{
    const QString sessionId = randomToken();
    std::lock_guard lock(m_mutex);
    m_sessions[sessionId] = userId;
    return sessionId;
}

std::optional<Account> AccountRegistry::sessionAccount(const QString& sessionId) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_sessions.find(sessionId);
    if (it == m_sessions.end())
        return std::nullopt;
    return findLocked(it->second);
}

} // namespace standin
