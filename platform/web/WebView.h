#pragma once

#include <QUrl>
#include <QWebEngineView>

#include <memory>

class QWebEngineLoadingInfo;
class QWebEngineProfile;

namespace platform {

class WebCookieBridge;

// The embedded browser. Each view browses in a profile of its own that keeps nothing on disk (no
// cache, no cookie file: a page may be the answer to a request that carried a secret), with its
// cookies kept in step with the program's one cookie store. What happens in the main frame is
// reported through the signals below; loads inside frames of the page report nothing. A page never
// opens a window of its own: such a request is reported with its address and goes no further, and
// links to schemes that only the desktop could handle are refused, except mail links, which are
// handed to the desktop. Certificate errors are never accepted. Pages are asked for in Norwegian, and the
// browser's own pages speak the program's language (NorwegianLanguage).
class WebView : public QWebEngineView {
    Q_OBJECT
public:
    explicit WebView(QWidget* parent = nullptr);
    ~WebView() override;

    QWebEngineProfile* profile() const { return m_profile.get(); }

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

private:
    void reportLoading(const QWebEngineLoadingInfo& info);
    void reportTitle(const QString& title);

    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<QWebEnginePage> m_page;
    std::unique_ptr<WebCookieBridge> m_cookieBridge;
};

} // namespace platform
