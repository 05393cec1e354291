/*
 * Maps the signed-in user's downloads onto a folder tree under Documents and fetches missing
 * covers. Every path is the Documents location, a folder named by the user's dbid, a fixed
 * subfolder, then a file name made from a product's or an edition's dbid; names for a product go
 * through its most recently used book. A missing cover starts a ProductImageServerRequest once per
 * product for the life of this object, and writeData stores fetched bytes and announces them.
 * Whether anyone is signed in is asked of the delegate's state manager each time.
 */
#include "app/FileManager.h"

#include "app/Common.h"
#include "app/Exceptions.h"
#include "app/ManagerDelegate.h"
#include "app/StateManager.h"
#include "model/Book.h"
#include "model/Product.h"
#include "model/User.h"
#include "platform/NotificationCenter.h"
#include "server/ProductImageServerRequest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace
{

const QString fallbackImageResource = QStringLiteral(":/images/bookFallback");

QUrl inFolder(const QUrl& folder, const QString& fileName)
{
    if (fileName.isNull())
        return QUrl();
    return QUrl::fromLocalFile(QDir(folder.toLocalFile()).filePath(fileName));
}

bool isFile(const QUrl& url)
{
    // An empty URL is never a file, and a folder at the path does not count as one.
    return !url.isEmpty() && QFileInfo(url.toLocalFile()).isFile();
}

bool removeFile(const QUrl& url)
{
    // False for an empty URL without touching the disk, and false too when the file was already
    // gone.
    return !url.isEmpty() && QFile::remove(url.toLocalFile());
}

} // namespace

FileManager::FileManager(ManagerDelegate* delegate)
    : m_delegate(delegate)
{
    // The fallback cover lives in the resources of the static library, which must register them itself.
    Q_INIT_RESOURCE(resources);
    // Nothing is made while signed out; StateManager's loginUserID calls this again once a user is
    // set.
    createFoldersWhereNecessary();
}

FileManager::~FileManager()
{
    // A cover still on its way must not reach a store that has gone with the run.
    for (const auto& request : m_productImageRequests)
        request->cancel();
}

bool FileManager::isSignedIn() const
{
    // A delegate that has no state manager yet counts as signed out instead of being dereferenced.
    auto* stateManager = m_delegate->stateManager();
    return stateManager && stateManager->loggedInUser();
}

void FileManager::createFoldersWhereNecessary()
{
    if (!isSignedIn())
        return;
    // The user's books, covers and sounds are theirs alone: their folders are private to the user, those
    // made readable by others in an earlier version too.
    for (const QUrl& folder : { userFolderURL(), productImageFolderURL(), bookFolderURL(), soundpackageFolderURL() }) {
        const QString path = folder.toLocalFile();
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

QString FileManager::userFolderName() const
{
    if (!isSignedIn())
        throw InvalidStateException("Cannot ask for user folder name when not logged in");
    // The user's dbid in decimal: user 42 gets the folder Documents/42/.
    return QString::number(m_delegate->stateManager()->loggedInUser()->dbid());
}

QUrl FileManager::documentsFolder() const
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(path);
    // The trailing slash matters: QUrl::resolved replaces the last segment of a base without one,
    // so "42/" would otherwise land beside Documents instead of inside it.
    return QUrl::fromLocalFile(path + QLatin1Char('/'));
}

QUrl FileManager::userFolderURL() const
{
    // Throws through userFolderName while nobody is signed in; each call builds the path afresh
    // from the current user.
    return documentsFolder().resolved(QUrl(userFolderName() + QLatin1Char('/')));
}

QUrl FileManager::productImageFolderURL() const
{
    return userFolderURL().resolved(QUrl(productImageFolderName() + QLatin1Char('/')));
}

QUrl FileManager::bookFolderURL() const
{
    return userFolderURL().resolved(QUrl(bookFolderName() + QLatin1Char('/')));
}

QUrl FileManager::soundpackageFolderURL() const
{
    return userFolderURL().resolved(QUrl(soundpackageFolderName() + QLatin1Char('/')));
}

QString FileManager::productImageFileName(const Product* product, const QString& resolution) const
{
    // Any resolution other than "hi" takes the low suffix: product 7 gives lop_7_hi for "hi" and
    // lop_7_low for "" or anything else.
    const QString suffix = resolution == QLatin1String("hi") ? QStringLiteral("_hi") : QStringLiteral("_low");
    return QStringLiteral("lop_") + QString::number(product->dbid()) + suffix;
}

QString FileManager::bookFileName(const Product* product) const
{
    return bookFileNameForBook(product->mostRecentlyUsedBook());
}

QString FileManager::soundpackageFileName(const Product* product, qint32 version) const
{
    return soundpackageFileNameForBook(product->mostRecentlyUsedBook(), version);
}

QString FileManager::bookFileNameForBook(const Book* book) const
{
    return book ? QStringLiteral("lof_") + QString::number(book->dbid()) : QString();
}

QString FileManager::soundpackageFileNameForBook(const Book* book, qint32 version) const
{
    if (!book)
        return QString();
    // Edition 12 at version 3 becomes loscpck_12_3.
    return QStringLiteral("loscpck_%1_%2").arg(book->dbid()).arg(version);
}

QUrl FileManager::productImageFileURL(const Product* product, const QString& resolution) const
{
    return inFolder(productImageFolderURL(), productImageFileName(product, resolution));
}

QUrl FileManager::productImageFallbackFileURLWithResolution(const QString&) const
{
    // The resolution is ignored, and the scheme put before ":/images/bookFallback" gives
    // qrc:/images/bookFallback.
    return QUrl(QStringLiteral("qrc") + fallbackImageResource);
}

QUrl FileManager::bookFileURL(const Product* product) const
{
    return inFolder(bookFolderURL(), bookFileName(product));
}

QUrl FileManager::bookFileURLForBook(const Book* book) const
{
    return inFolder(bookFolderURL(), bookFileNameForBook(book));
}

bool FileManager::bookFileExists(const Product* product) const
{
    return isFile(bookFileURL(product));
}

QUrl FileManager::soundpackageURL(const Product* product, qint32 version) const
{
    return inFolder(soundpackageFolderURL(), soundpackageFileName(product, version));
}

QUrl FileManager::soundpackageURLForBook(const Book* book, qint32 version) const
{
    return inFolder(soundpackageFolderURL(), soundpackageFileNameForBook(book, version));
}

bool FileManager::soundpackageExists(const Product* product, qint32 version) const
{
    return isFile(soundpackageURL(product, version));
}

qint32 FileManager::soundpackageVersionDownloaded(const Product* product) const
{
    // A null product is accepted here and answers 0, as an edition without any books does.
    return soundpackageVersionDownloadedForBook(product ? product->mostRecentlyUsedBook() : nullptr);
}

qint32 FileManager::soundpackageVersionDownloadedForBook(const Book* book) const
{
    if (!book || book->latestElementSetVersion() < 1)
        return 0;
    const qint32 latest = book->latestElementSetVersion();
    // One listing of the folder instead of a look for every version below the latest.
    const QString prefix = QStringLiteral("loscpck_%1_").arg(book->dbid());
    qint32 found = 0;
    const QDir folder(soundpackageFolderURL().toLocalFile());
    for (const QString& name : folder.entryList(QDir::Files)) {
        if (!name.startsWith(prefix))
            continue;
        const QString versionText = name.mid(prefix.size());
        const std::optional<qint32> version = numberFromString(versionText);
        // Only the names this store writes count: "loscpck_7_03" or a ".partial" download is no package.
        if (version && QString::number(*version) == versionText && *version <= latest && *version > found)
            found = *version;
    }
    return found;
}

bool FileManager::deleteBookFile(const Product* product)
{
    return removeFile(bookFileURL(product));
}

bool FileManager::deleteSoundpackage(const Product* product, qint32 version)
{
    return removeFile(soundpackageURL(product, version));
}

bool FileManager::alreadyTriedProductID(qint32 productID) const
{
    // Ids are kept as decimal strings, so this is a linear scan of the list.
    return m_productIDsAlreadyTried.contains(QString::number(productID));
}

QImage FileManager::productImage(Product* product, const QString& resolution, double scale)
{
    // A missing or unreadable file gives a null image and falls through to the fetch.
    const QImage cover(productImageFileURL(product, resolution).toLocalFile());
    if (!cover.isNull())
        return resizedImageByScale(cover, scale);
    if (!alreadyTriedProductID(product->dbid())) {
        // Marked before the request starts, so neither a failed fetch nor repeated calls while one
        // is running start another for this product.
        m_productIDsAlreadyTried.append(QString::number(product->dbid()));
        auto request = std::make_shared<ProductImageServerRequest>(product, resolution);
        // Kept so the destructor can cancel it; nothing here ever removes an entry.
        m_productImageRequests.push_back(request);
        request->startAsync();
    }
    // The fallback comes back unscaled, whatever scale was asked for.
    return QImage(fallbackImageResource);
}

void FileManager::writeData(const QByteArray& data, Product* product)
{
    // The user-folder path below would throw while signed out, so that case returns first, as a
    // deleted product does.
    if (product->isDeleted() || !isSignedIn())
        return;
    if (QImage::fromData(data).isNull())
        return;
    // Fetched bytes always go under the "hi" file name.
    const QString path = productImageFileURL(product, QStringLiteral("hi")).toLocalFile();
    // A cover file is never replaced, unless it cannot be read as an image.
    if (QImage(path).isNull()) {
        QSaveFile file(path);
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // open, permission change or short write leaves no partial cover behind.
        if (file.open(QIODevice::WriteOnly) && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
            && file.write(data) == data.size())
            file.commit();
    }
    // Posted even when an existing readable cover made writing needless; queued, so observers run
    // only after this call returns.
    platform::NotificationCenter::defaultCenter().postQueued(notifProductImageDidBecomeAvailable, product);
}
