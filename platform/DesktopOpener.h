#pragma once

#include <QUrl>

#include <functional>

namespace platform {

// Hands addresses to the desktop: web pages to the default browser, mail links to the mail program.
// Only http, https and mailto addresses leave the program; any other scheme could start an arbitrary
// handler of the desktop and is refused.
class DesktopOpener {
public:
    using Hook = std::function<void(const QUrl& url)>;

    static bool isOpenable(const QUrl& url);

    // True when the address was handed over.
    static bool open(const QUrl& url);

    // Puts a hook in place of the desktop (tests record what would have been opened); an empty hook
    // restores the desktop.
    static void setHook(Hook hook);
};

} // namespace platform
