/*
 * Holds one process-wide Settings, first filled from the build's compiled-in values. current()
 * reads it and replace() overwrites it in place, so a reference taken from current() sees any
 * later replacement.
 */
#include "platform/Settings.h"

#include "SettingsDefaults.h"

namespace platform {

namespace {
Settings& held()
{
    // A function-local static is initialised on first use, so calling current() before any
    // replace() yields compiledIn().
    static Settings settings = Settings::compiledIn();
    return settings;
}
} // namespace

Settings Settings::compiledIn()
{
    return Settings{
        QStringLiteral(LESORA_SERVER_BASE_URL),      QStringLiteral(LESORA_WEBSITE_URL),
        QStringLiteral(LESORA_APP_UPDATE_URL),       QStringLiteral(LESORA_SUPPORT_MAILTO_URL),
        QStringLiteral(LESORA_SESSION_COOKIE_DOMAIN), QStringLiteral(LESORA_CLIENT_NONCE),
        QStringLiteral(LESORA_CHECK_TEMPLATE),       QStringLiteral("Lesora access key"),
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
