#pragma once

#include <QPixmap>
#include <QWidget>

class Product;

// Shows a product's cover, or the fallback image until the cover has arrived, and refreshes itself
// when that product's cover becomes available. Covers come from the shared cache at the size shown.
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

    Product* m_representedProduct = nullptr;
    QPixmap m_image;
    // The size, in device pixels, that the image was made for.
    QSize m_box;
};
