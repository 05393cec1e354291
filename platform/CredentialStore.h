#pragma once

#include <QString>

#include <optional>

namespace platform {

// Secrets kept in the desktop's Secret Service (libsecret), one item per account name.
// Without a Secret Service every call fails quickly; a failed read counts as no item.
class CredentialStore {
public:
    explicit CredentialStore(QString service);

    bool write(const QString& account, const QString& secret) const;
    std::optional<QString> read(const QString& account) const;
    bool remove(const QString& account) const;

private:
    QString m_service;
};

} // namespace platform
