/*
 * Checks an address against the allowed schemes, then passes it to an installed hook or, when none
 * is set, to the desktop.
 */
#include "platform/DesktopOpener.h"

#include <QDesktopServices>

namespace platform
{

namespace
{

    // A function-local static, created on first use and shared by every call.
    DesktopOpener::Hook& currentHook()
    {
        static DesktopOpener::Hook hook;
        return hook;
    }

} // namespace

bool DesktopOpener::isOpenable(const QUrl& url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    // A mailto link needs a non-empty path (the recipient), and web addresses need a host.
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool DesktopOpener::open(const QUrl& url)
{
    if (!isOpenable(url))
        return false;
    if (currentHook())
        currentHook()(url);
    else
        QDesktopServices::openUrl(url);
    return true;
}

void DesktopOpener::setHook(Hook hook)
{
    currentHook() = std::move(hook);
}

} // namespace platform
