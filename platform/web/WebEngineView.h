#pragma once

#include "platform/ui/WebView.h"

#include <memory>

class QWebEngineLoadingInfo;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace platform
{

class WebCookieBridge;

// The web view on Qt WebEngine, the one class of the web module. Each view browses in a profile of its
// own that keeps nothing on disk (no cache, no cookie file: a page may be the answer to a request that
// carried a secret), with its cookies kept in step with the program's one cookie store. Links to
// schemes that only the desktop could handle are refused, except mail links, which are handed to the
// desktop. Certificate errors are never accepted. Pages are asked for in Norwegian, and the browser's
// own pages speak the program's language (NorwegianLanguage).
class WebEngineView : public WebView
{
    Q_OBJECT
public:
    explicit WebEngineView(QWidget* parent = nullptr);
    ~WebEngineView() override;

    void load(const QUrl& url) override;
    void post(const QNetworkRequest& request, const QByteArray& body) override;
    void setHtml(const QString& html) override;
    void stop() override;
    QUrl url() const override;
    void runJavaScript(const QString& script, const std::function<void(const QVariant&)>& resultCallback) override;

private:
    void reportLoading(const QWebEngineLoadingInfo& info);
    void reportTitle(const QString& title);

    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<QWebEnginePage> m_page;
    std::unique_ptr<WebCookieBridge> m_cookieBridge;
    QWebEngineView* m_browser;
};

} // namespace platform
