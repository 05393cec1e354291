#include "platform/web/WebEngineView.h"

#include "platform/DesktopOpener.h"
#include "platform/net/CookieStore.h"
#include "platform/net/HttpSession.h"
#include "platform/ui/NorwegianLanguage.h"
#include "platform/web/WebCookieBridge.h"

#include <QNetworkRequest>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <type_traits>

namespace platform
{

namespace
{

    // Navigation stays with the schemes the browser shows itself. Any other scheme would be handed by
    // the browser to whatever program the desktop registered for it; only a mail link the user clicked
    // leaves, and through the desktop opener.
    class WebPage : public QWebEnginePage
    {
    public:
        using QWebEnginePage::QWebEnginePage;

    protected:
        bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
        {
            const QString scheme = url.scheme().toLower();
            if (scheme == QLatin1String("mailto")) {
                if (type == NavigationTypeLinkClicked)
                    DesktopOpener::open(url);
                return false;
            }
            static const QStringList shown { QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("about"),
                QStringLiteral("data"), QStringLiteral("blob") };
            if (!shown.contains(scheme))
                return false;
            return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
        }
    };

    // The browser's stand-in title for a page without one is its address, in some form.
    bool isAddressTitle(const QString& title, const QUrl& url)
    {
        if (title == QLatin1String("about:blank") || title == url.toString())
            return true;
        const QString withoutScheme = url.toString(QUrl::RemoveScheme).mid(2);
        const QString trimmed = url.toString(QUrl::RemoveScheme | QUrl::StripTrailingSlash).mid(2);
        return title == withoutScheme || title == trimmed;
    }

} // namespace

WebEngineView::WebEngineView(QWidget* parent)
    : WebView(parent)
    , m_profile(std::make_unique<QWebEngineProfile>())
    , m_browser(new QWebEngineView(this))
{
    m_profile->setHttpCacheType(QWebEngineProfile::NoCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_profile->setHttpAcceptLanguage(NorwegianLanguage::httpAcceptLanguage());
    m_page = std::make_unique<WebPage>(m_profile.get());
    m_cookieBridge = std::make_unique<WebCookieBridge>(m_profile->cookieStore(), HttpSession::shared().cookieStore());
    m_browser->setPage(m_page.get());
    m_browser->setContextMenuPolicy(Qt::NoContextMenu);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    setFocusProxy(m_browser);

    connect(m_page.get(), &QWebEnginePage::loadingChanged, this, &WebEngineView::reportLoading);
    connect(m_page.get(), &QWebEnginePage::titleChanged, this, &WebEngineView::reportTitle);
    connect(m_page.get(), &QWebEnginePage::certificateError, this, [](const QWebEngineCertificateError& error) {
        auto refused = error;
        refused.rejectCertificate();
    });
    // The request is left unanswered, so no window opens.
    connect(m_page.get(), &QWebEnginePage::newWindowRequested, this,
        [this](QWebEngineNewWindowRequest& request) { emit newWindowRequested(request.requestedUrl()); });
}

// The browser lets go of its page, which it does not own; the page must go before its profile, and the
// bridge before the profile's cookie store.
WebEngineView::~WebEngineView()
{
    m_cookieBridge.reset();
    delete m_browser;
    m_page.reset();
    m_profile.reset();
}

void WebEngineView::load(const QUrl& url)
{
    m_page->load(url);
}

void WebEngineView::post(const QNetworkRequest& request, const QByteArray& body)
{
    QWebEngineHttpRequest webRequest(request.url(), QWebEngineHttpRequest::Post);
    for (const QByteArray& name : request.rawHeaderList())
        webRequest.setHeader(name, request.rawHeader(name));
    webRequest.setPostData(body);
    m_page->load(webRequest);
}

void WebEngineView::setHtml(const QString& html)
{
    m_page->setHtml(html);
}

void WebEngineView::stop()
{
    m_page->triggerAction(QWebEnginePage::Stop);
}

QUrl WebEngineView::url() const
{
    return m_page->url();
}

void WebEngineView::runJavaScript(const QString& script, const std::function<void(const QVariant&)>& resultCallback)
{
    m_page->runJavaScript(script, resultCallback);
}

void WebEngineView::reportLoading(const QWebEngineLoadingInfo& info)
{
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        emit didStartProvisionalLoad();
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        emit didFinishLoad();
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        emit didStopLoad();
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        break;
    }
    const bool httpStatus = info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain;
    if (httpStatus && !info.isErrorPage())
        emit didFinishLoad(); // the server's own page for its error status is shown
    else if (info.isErrorPage() && !httpStatus)
        emit didFailProvisionalLoad();
    else
        emit didFailLoad();
}

void WebEngineView::reportTitle(const QString& title)
{
    if (!isAddressTitle(title, m_page->url()))
        emit didReceiveTitle(title);
}

} // namespace platform

// The one entry of the module, found by name by WebModule.
extern "C" Q_DECL_EXPORT platform::WebView* lesoraCreateWebView(QWidget* parent)
{
    return new platform::WebEngineView(parent);
}
static_assert(std::is_same_v<decltype(&lesoraCreateWebView), platform::CreateWebViewFunction>);
