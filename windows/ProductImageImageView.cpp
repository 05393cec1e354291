/*
 * Keeps this widget's pixmap in step with its product. Setting a product clears the old image,
 * registers for that product's availability notice and loads the cover. A missing cover file shows
 * the fallback and may ask the file manager for the cover. A cache hit is shown at once; a miss
 * records the awaited file and box so that the cache's imageDecoded signal can fill the view
 * later. A resize that changes the device-pixel box reloads, and painting centres the image.
 */
#include "windows/ProductImageImageView.h"

#include "app/AppDelegate.h"
#include "app/Common.h"
#include "app/FileManager.h"
#include "model/Product.h"
#include "platform/NotificationCenter.h"
#include "windows/ProductImageCache.h"

#include <QFileInfo>
#include <QPainter>

namespace {
const QString coverResolution = QStringLiteral("hi");

QString pathOf(const QUrl& url)
{
    // Qt resource URLs become ":"-prefixed resource paths; any other URL goes through toLocalFile,
    // which gives an empty path for non-file schemes.
    return url.scheme() == QLatin1String("qrc") ? QLatin1Char(':') + url.path() : url.toLocalFile();
}
}

ProductImageImageView::ProductImageImageView(QWidget* parent)
    : QWidget(parent)
{
    // Every decode from the shared cache reaches every view, so imageDecoded must filter for its
    // own request.
    connect(&ProductImageCache::shared(), &ProductImageCache::imageDecoded, this, &ProductImageImageView::imageDecoded);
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
    // Another product's cover must not stay while this one's is decoded.
    m_image = QPixmap();
    m_awaitedFile.clear();
    update();
    auto& center = platform::NotificationCenter::defaultCenter();
    // Dropping the previous product's observer first leaves at most one registration per view.
    center.removeObserver(this);
    if (!product)
        return;
    // The notice's object is compared with the captured product, so covers arriving for other
    // products are ignored.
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
    m_box = pixelBox();
    // Clearing the awaited file here abandons any earlier pending decode, such as one made for the
    // old box.
    m_awaitedFile.clear();
    // The file service reads and decodes the whole cover on every call; the cache decodes it once at the
    // size shown, away from this thread. The file service is asked only while the cover is missing,
    // which starts its one request for the cover in this run.
    const QString file = pathOf(fileManager->productImageFileURL(m_representedProduct, coverResolution));
    if (!QFileInfo::exists(file)) {
        showFallback();
        return;
    }
    const QPixmap cached = ProductImageCache::shared().cachedPixmap(file, m_box);
    if (cached.isNull())
        m_awaitedFile = file;
    else
        show(cached);
}

void ProductImageImageView::imageDecoded(const QString& filePath, const QSize& box, const QPixmap& image)
{
    // For example, a decode at 200x300 that arrives after a resize to 400x600 no longer matches
    // m_box and is dropped.
    if (m_awaitedFile.isEmpty() || filePath != m_awaitedFile || box != m_box)
        return;
    m_awaitedFile.clear();
    // A cover file that holds no image counts as missing.
    if (image.isNull())
        showFallback();
    else
        show(image);
}

void ProductImageImageView::showFallback()
{
    FileManager* fileManager = AppDelegate::shared()->fileManager();
    // The cover is requested at most once per product id; its arrival notice calls loadImage
    // again.
    if (!fileManager->alreadyTriedProductID(m_representedProduct->dbid()))
        fileManager->productImage(m_representedProduct, coverResolution, 1.0);
    show(ProductImageCache::shared().pixmap(
        pathOf(fileManager->productImageFallbackFileURLWithResolution(coverResolution)), m_box));
}

void ProductImageImageView::show(QPixmap image)
{
    // For example, a 400x600 pixmap at ratio 2 draws as 200x300 widget units.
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
    // Only an image larger than the widget is shrunk, keeping its aspect ratio; a smaller one
    // keeps its size.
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
    // For example, 200x150 at ratio 1.5 gives 300x225, rounded by toSize.
    return (QSizeF(size()) * devicePixelRatioF()).toSize();
}
