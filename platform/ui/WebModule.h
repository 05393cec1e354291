#pragma once

#include <QString>

class QWidget;

namespace platform
{

class WebView;

// Loads the web module, which holds the embedded browser, when the first web view is made: linked into
// the program, the browser's libraries would cost every start most of its time and memory, though most
// starts show no web page. The module is taken from the program's own folders only: beside the
// executable (in the build) or from the install's library folder.
class WebModule
{
public:
    // A new view, owned by its parent; null when the module cannot be loaded, with why in *error.
    static WebView* createView(QWidget* parent, QString* error = nullptr);

    // Takes the module from that file for the next views (tests, which run from a folder of their own);
    // an empty path restores the program's folders.
    static void setPath(const QString& path);
};

} // namespace platform
