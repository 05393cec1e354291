#include "platform/Settings.h"

#include "SettingsDefaults.h"

namespace platform {

namespace {
Settings& held()
{
    static Settings settings = Settings::compiledIn();
    return settings;
}
} // namespace

Settings Settings::compiledIn()
{
    return Settings {
        QStringLiteral(LESORA_SERVER_BASE_URL),
        QStringLiteral(LESORA_WEBSITE_URL),
        QStringLiteral(LESORA_APP_UPDATE_URL),
        QStringLiteral(LESORA_SUPPORT_MAILTO_URL),
        QStringLiteral(LESORA_SESSION_COOKIE_DOMAIN),
        QStringLiteral(LESORA_CLIENT_NONCE),
        QStringLiteral(LESORA_CHECK_TEMPLATE),
        QStringLiteral("Lesora access key"),
        // A few minutes for the small answers; an hour lets the largest library answer allowed
        // (256 MiB) arrive at some 75 KB/s.
        5 * 60,
        60 * 60,
    };
}

const Settings& Settings::current()
{
    return held();
}

void Settings::replace(const Settings& settings)
{
    held() = settings;
}

} // namespace platform
