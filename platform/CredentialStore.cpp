// GLib's headers use names that Qt defines as macros.
#undef signals
#include <libsecret/secret.h>

#include "platform/CredentialStore.h"

namespace platform {

namespace {
// Items are matched on two string attributes, service and account. The entry with a null name ends
// the attribute list.
const SecretSchema* schema()
{
    static const SecretSchema s = {
        "org.lesora.Reader.Credential",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}
} // namespace

CredentialStore::CredentialStore(QString service)
    : m_service(std::move(service))
{
}

bool CredentialStore::write(const QString& account, const QString& secret) const
{
    // These byte arrays live until the end of the call, so the pointers handed to libsecret stay
    // valid.
    const QByteArray service = m_service.toUtf8();
    const QByteArray name = account.toUtf8();
    const QByteArray value = secret.toUtf8();
    // The label is what keyring tools display; for example, service "reader" and account "default"
    // give "reader default".
    const QByteArray label = m_service.toUtf8() + " " + name;
    GError* error = nullptr;
    // Stores into the default collection and updates an existing item with the same service and
    // account attributes. The trailing null ends the attribute pairs.
    const bool stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                                   value.constData(), nullptr, &error, "service",
                                                   service.constData(), "account", name.constData(), nullptr);
    // The error detail is dropped, and callers see only the boolean.
    if (error)
        g_error_free(error);
    return stored;
}

std::optional<QString> CredentialStore::read(const QString& account) const
{
    const QByteArray service = m_service.toUtf8();
    const QByteArray name = account.toUtf8();
    GError* error = nullptr;
    gchar* value = secret_password_lookup_sync(schema(), nullptr, &error, "service", service.constData(), "account",
                                               name.constData(), nullptr);
    if (error)
        g_error_free(error);
    // A missing item and a failed lookup both come back as no value.
    if (!value)
        return std::nullopt;
    QString secret = QString::fromUtf8(value);
    // The libsecret buffer is freed once it has been copied into the QString.
    secret_password_free(value);
    return secret;
}

bool CredentialStore::remove(const QString& account) const
{
    const QByteArray service = m_service.toUtf8();
    const QByteArray name = account.toUtf8();
    GError* error = nullptr;
    const bool removed = secret_password_clear_sync(schema(), nullptr, &error, "service", service.constData(),
                                                    "account", name.constData(), nullptr);
    if (error)
        g_error_free(error);
    return removed;
}

} // namespace platform
