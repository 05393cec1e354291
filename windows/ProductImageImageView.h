#pragma once

#include <QPixmap>
#include <QWidget>

class Product;

// Shows a product's cover, or the fallback image until the cover has arrived, and refreshes itself
// when that product's cover becomes available. Covers come from the shared cache at the size shown,
// decoded on a worker thread: a view for a new product stays empty until its cover is decoded, and a view
// that reloads keeps what it shows until then.
class ProductImageImageView : public QWidget {
    Q_OBJECT
public:
    explicit ProductImageImageView(QWidget* parent = nullptr);
    ~ProductImageImageView() override;

    void setRepresentedProduct(Product* product);
    void notifProductImageDidBecomeAvailable();
    void loadImage();
    Product* representedProduct() const { return m_representedProduct; }

    // The image shown, at the size it is drawn in device pixels.
    const QPixmap& image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QSize pixelBox() const;
    void show(QPixmap image);
    void showFallback();
    void imageDecoded(const QString& filePath, const QSize& box, const QPixmap& image);

    Product* m_representedProduct = nullptr;
    QPixmap m_image;
    // The size, in device pixels, that the image was made for.
    QSize m_box;
    // The cover being decoded for this view, if any.
    QString m_awaitedFile;
};
