#pragma once

#include <QByteArray>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <functional>

class QNetworkRequest;

namespace platform
{

// The embedded browser as the program sees it. The browser itself lives in the web module, which
// WebModule loads when the first view is made, so that a start that shows no web page never loads
// it. What happens in the main frame is reported through the signals below; loads inside frames of
// the page report nothing. A page never opens a window of its own: such a request is reported with
// its address and goes no further. The view shows no context menu: the browser's own (back, reload,
// save page) has no place beside the program's pages.
class WebView : public QWidget
{
    Q_OBJECT
public:
    // Shows the page at the address.
    virtual void load(const QUrl& url) = 0;
    // Shows the answer to a POST of the body to the request's address, with the request's headers.
    virtual void post(const QNetworkRequest& request, const QByteArray& body) = 0;
    // Shows the HTML text, which has no base address.
    virtual void setHtml(const QString& html) = 0;
    virtual void stop() = 0;
    virtual QUrl url() const = 0;
    // Runs the script in the main frame; its result comes later, through the callback.
    virtual void runJavaScript(const QString& script, const std::function<void(const QVariant&)>& resultCallback) = 0;

signals:
    void didStartProvisionalLoad();
    void didReceiveTitle(const QString& title);
    // The page could not be reached; nothing of it was shown.
    void didFailProvisionalLoad();
    // The page was reached but failed while it loaded.
    void didFailLoad();
    void didFinishLoad();
    // The load was stopped, or replaced by another one, before it ended.
    void didStopLoad();
    void newWindowRequested(const QUrl& url);

protected:
    explicit WebView(QWidget* parent)
        : QWidget(parent)
    {
        setContextMenuPolicy(Qt::NoContextMenu);
    }
};

// What the web module exports under the name below: a new view, owned by its parent.
using CreateWebViewFunction = WebView* (*)(QWidget* parent);
inline constexpr char createWebViewSymbol[] = "lesoraCreateWebView";

} // namespace platform
