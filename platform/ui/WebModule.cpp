#include "platform/ui/WebModule.h"

#include "platform/ui/WebView.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QOpenGLContext>
#include <QStringList>

QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace platform
{

namespace
{

    QString& pathSetting()
    {
        static QString path;
        return path;
    }

    CreateWebViewFunction& loadedFactory()
    {
        static CreateWebViewFunction factory = nullptr;
        return factory;
    }

    QOpenGLContext*& ownShareContext()
    {
        static QOpenGLContext* context = nullptr;
        return context;
    }

    QStringList candidatePaths()
    {
        if (!pathSetting().isEmpty())
            return { pathSetting() };
        const QString here = QCoreApplication::applicationDirPath();
        const QString name = QStringLiteral(LESORA_WEB_MODULE_NAME);
        return { here + QLatin1Char('/') + name,
            here + QStringLiteral("/" LESORA_WEB_MODULE_DIR_FROM_BINDIR "/") + name };
    }

    // Qt WebEngine draws through GL contexts that share with the global share context, and in Qt 6.4 its
    // first page crashes without one. Its library makes the context itself only when it is loaded before
    // the application object exists; loaded later, it finds this one. (The attribute that asks Qt for such
    // a context at start is not set: it would make it at every start.)
    void makeShareContext()
    {
        if (QOpenGLContext::globalShareContext())
            return;
        auto* context = new QOpenGLContext;
        context->setFormat(QSurfaceFormat::defaultFormat());
        // Without GL (the offscreen platform) the context stays invalid, as the browser's own would: it
        // then draws in software.
        context->create();
        ownShareContext() = context;
        qt_gl_set_global_share_context(context);
        qAddPostRoutine([] {
            if (QOpenGLContext::globalShareContext() == ownShareContext())
                qt_gl_set_global_share_context(nullptr);
            delete ownShareContext();
            ownShareContext() = nullptr;
        });
    }

    CreateWebViewFunction loadFactory(QString* error)
    {
        QStringList reasons;
        for (const QString& path : candidatePaths()) {
            QLibrary library(path);
            // A symbol that the module lacks fails the load here, not as a crash at its first call.
            library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
            if (auto factory = reinterpret_cast<CreateWebViewFunction>(library.resolve(createWebViewSymbol)))
                return factory;
            if (!library.isLoaded())
                reasons.append(library.errorString());
            else
                reasons.append(QStringLiteral("%1 has no %2").arg(path, QLatin1String(createWebViewSymbol)));
            library.unload();
        }
        if (error)
            *error = reasons.join(QLatin1Char('\n'));
        return nullptr;
    }

} // namespace

WebView* WebModule::createView(QWidget* parent, QString* error)
{
    if (!loadedFactory()) {
        makeShareContext();
        loadedFactory() = loadFactory(error);
        if (!loadedFactory())
            return nullptr;
    }
    return loadedFactory()(parent);
}

void WebModule::setPath(const QString& path)
{
    pathSetting() = path;
    loadedFactory() = nullptr;
}

} // namespace platform
