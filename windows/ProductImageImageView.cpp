#include "windows/ProductImageImageView.h"

#include "app/AppDelegate.h"
#include "app/Common.h"
#include "app/FileManager.h"
#include "model/Product.h"
#include "platform/NotificationCenter.h"
#include "windows/ProductImageCache.h"

#include <QPainter>

namespace {
const QString coverResolution = QStringLiteral("hi");

QString pathOf(const QUrl& url)
{
    return url.scheme() == QLatin1String("qrc") ? QLatin1Char(':') + url.path() : url.toLocalFile();
}
}

ProductImageImageView::ProductImageImageView(QWidget* parent)
    : QWidget(parent)
{
}

ProductImageImageView::~ProductImageImageView()
{
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void ProductImageImageView::setRepresentedProduct(Product* product)
{
    if (product == m_representedProduct)
        return;
    m_representedProduct = product;
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(this);
    center.addObserver(::notifProductImageDidBecomeAvailable, this, [this, product](const void* object) {
        if (object == product)
            notifProductImageDidBecomeAvailable();
    });
    loadImage();
}

void ProductImageImageView::notifProductImageDidBecomeAvailable()
{
    loadImage();
}

void ProductImageImageView::loadImage()
{
    if (!m_representedProduct)
        return;
    FileManager* fileManager = AppDelegate::shared()->fileManager();
    auto& cache = ProductImageCache::shared();
    const QSize box = pixelBox();
    m_box = box;
    // The file service reads and decodes the whole cover on every call; the cache decodes it once
    // at the size shown. The file service is asked only while the cover is missing, which starts
    // its one request for the cover in this run.
    QPixmap image = cache.pixmap(pathOf(fileManager->productImageFileURL(m_representedProduct, coverResolution)), box);
    if (image.isNull()) {
        if (!fileManager->alreadyTriedProductID(m_representedProduct->dbid()))
            fileManager->productImage(m_representedProduct, coverResolution, 1.0);
        image = cache.pixmap(pathOf(fileManager->productImageFallbackFileURLWithResolution(coverResolution)), box);
    }
    image.setDevicePixelRatio(devicePixelRatioF());
    m_image = image;
    update();
}

void ProductImageImageView::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF shown = m_image.deviceIndependentSize();
    const QSizeF fitted = shown.width() > width() || shown.height() > height()
                              ? shown.scaled(QSizeF(size()), Qt::KeepAspectRatio)
                              : shown;
    const QRectF target(QPointF((width() - fitted.width()) / 2.0, (height() - fitted.height()) / 2.0), fitted);
    painter.drawPixmap(target, m_image, QRectF(m_image.rect()));
}

void ProductImageImageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_representedProduct && pixelBox() != m_box)
        loadImage();
}

QSize ProductImageImageView::pixelBox() const
{
    return (QSizeF(size()) * devicePixelRatioF()).toSize();
}
