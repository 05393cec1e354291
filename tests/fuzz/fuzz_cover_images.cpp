// Feeds arbitrary cover bytes through the file store's path: the check that decides whether the bytes are
// kept as a cover, the file written, and the cover cache's decoding of that file at the list's size.
#include "windows/ProductImageCache.h"

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace
{

QString coverPath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static std::unique_ptr<QGuiApplication> application = std::make_unique<QGuiApplication>(*argc, *argv);
    // Removed with the folder when the run ends.
    static QTemporaryDir folder;
    coverPath = folder.filePath(QStringLiteral("cover"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // The file store keeps only bytes that decode as an image.
    if (QImage::fromData(bytes).isNull())
        return 0;
    QFile file(coverPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
    file.close();
    // The sizes of a cover in the list and in the viewer's corner, at two pixel densities.
    for (const QSize box : { QSize(120, 170), QSize(240, 340) })
        ProductImageCache::shared().pixmap(coverPath, box);
    ProductImageCache::shared().clear();
    return 0;
}
