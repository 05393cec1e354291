#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <vector>

class Book;
class ManagerDelegate;
class Product;
class ProductImageServerRequest;

// The signed-in user's downloaded files: one folder per user under Documents with the cover,
// book and soundtrack folders, their file names, presence and deletion, and the cover images.
// Every address below the user folder needs a signed-in user and throws InvalidStateException without
// one. A product without editions has no book file and no soundtrack packages: their names and addresses
// are empty, they never exist and deleting them answers false.
class FileManager : public QObject
{
    Q_OBJECT
public:
    explicit FileManager(ManagerDelegate* delegate);
    ~FileManager() override;

    void createFoldersWhereNecessary();

    QString productImageFolderName() const { return QStringLiteral("loi"); }
    QString bookFolderName() const { return QStringLiteral("lof"); }
    QString soundpackageFolderName() const { return QStringLiteral("los"); }
    QString userFolderName() const;
    QUrl documentsFolder() const;
    QUrl userFolderURL() const;
    QUrl productImageFolderURL() const;
    QUrl bookFolderURL() const;
    QUrl soundpackageFolderURL() const;

    QString productImageFileName(const Product* product, const QString& resolution) const;
    QString bookFileName(const Product* product) const;
    QString soundpackageFileName(const Product* product, qint32 version) const;
    // The same names for a given edition, whichever edition of its product is current.
    QString bookFileNameForBook(const Book* book) const;
    QString soundpackageFileNameForBook(const Book* book, qint32 version) const;
    QUrl productImageFileURL(const Product* product, const QString& resolution) const;
    QUrl productImageFallbackFileURLWithResolution(const QString& resolution) const;
    QUrl bookFileURL(const Product* product) const;
    QUrl bookFileURLForBook(const Book* book) const;
    bool bookFileExists(const Product* product) const;
    QUrl soundpackageURL(const Product* product, qint32 version) const;
    QUrl soundpackageURLForBook(const Book* book, qint32 version) const;
    bool soundpackageExists(const Product* product, qint32 version) const;
    // The highest package version of the current edition on disk, at most its latest version; 0 for none.
    qint32 soundpackageVersionDownloaded(const Product* product) const;
    // The same for a given edition, whichever edition of its product is current.
    qint32 soundpackageVersionDownloadedForBook(const Book* book) const;
    bool deleteBookFile(const Product* product);
    bool deleteSoundpackage(const Product* product, qint32 version);

    bool alreadyTriedProductID(qint32 productID) const;
    // The cover from the cover folder, scaled; otherwise the fallback image, and, once per product and
    // run, a request that fetches the cover. A cover file that is not an image counts as absent.
    QImage productImage(Product* product, const QString& resolution, double scale);
    // Stores a fetched cover unless a readable one is there already, and announces it after the current
    // call has returned. Bytes that are not an image are dropped without an announcement.
    void writeData(const QByteArray& data, Product* product);

    ManagerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ManagerDelegate* delegate) { m_delegate = delegate; }
    const std::vector<std::shared_ptr<ProductImageServerRequest>>& productImageRequests() const
    {
        return m_productImageRequests;
    }
    const QStringList& productIDsAlreadyTried() const { return m_productIDsAlreadyTried; }

private:
    bool isSignedIn() const;

    ManagerDelegate* m_delegate;
    std::vector<std::shared_ptr<ProductImageServerRequest>> m_productImageRequests;
    QStringList m_productIDsAlreadyTried;
};
