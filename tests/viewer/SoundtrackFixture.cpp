/*
 * Builds soundtrack packages and opens the mountain book's Bokmål edition with one on disk, so
 * tests can drive the viewer's soundtrack. openWithPackage signs in, writes the bytes as version 1
 * and opens the viewer, then installs a player factory that appends each play to the shared plays
 * log; reopen installs it again on the new viewer it gets after closing. packageOf and element
 * build index entries that all read the one sound file s1.
 */
#include "tests/viewer/SoundtrackFixture.h"

#include "model/Book.h"
#include "model/Product.h"
#include "tests/viewer/PackageBytes.h"
#include "tools/standin/SampleLibrary.h"
#include "viewer/BookViewerWindowController.h"
#include "windows/MainWindowWindowController.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QSaveFile>

QByteArray SoundtrackFixture::samplePackage() const
{
    return service->catalog().book(bokmaal)->soundtrack;
}

QByteArray SoundtrackFixture::packageOf(const QJsonArray& elements)
{
    const QByteArray speech = standin::SampleLibrary::speechRecording();
    // The one file entry s1 starts at headerLength and is exactly as long as the speech handed to
    // withIndex.
    const QJsonArray files { QJsonObject {
        { "id", "s1" }, { "offset", package_bytes::headerLength }, { "filesize", speech.size() } } };
    return package_bytes::withIndex(package_bytes::indexJson(elements, files), speech);
}

QJsonObject SoundtrackFixture::element(const QString& id, const QString& pageNumber, const QJsonArray& boxes,
    double begin, double end, int gaplessToFollow)
{
    // Begin and end are seconds into s1: an element from 0.5 to 1.5 plays for 1000 ms.
    return QJsonObject { { "id", id }, { "pageNumber", pageNumber }, { "boxes", boxes }, { "soundFileId", "s1" },
        { "soundFileBegin", begin }, { "soundFileEnd", end }, { "gaplessToFollow", gaplessToFollow } };
}

Book* SoundtrackFixture::mountainEdition() const
{
    for (Book* book : productWithID(mountain)->books())
        if (book->dbid() == bokmaal)
            return book;
    // Null when the product has no book of this dbid; openWithPackage relies on finding it.
    return nullptr;
}

void SoundtrackFixture::writePackage(int version, const QByteArray& bytes)
{
    const QString path = soundpackageFile(bokmaal, version);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    // QSaveFile writes to a temporary file and replaces the target only on commit, so the viewer
    // never finds half a package.
    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    ASSERT_TRUE(file.commit());
}

void SoundtrackFixture::openWithPackage(const QByteArray& bytes)
{
    signIn();
    ASSERT_EQ(mountainEdition()->latestElementSetVersion(), 1);
    ASSERT_NO_FATAL_FAILURE(writePackage(1, bytes));
    ASSERT_NO_FATAL_FAILURE(openOnOffsetPage());
    viewer->setAudioPlayerFactory(
        [log = plays](const QByteArray& data) { return std::make_unique<RecordingAudioPlayer>(log, data); });
}

void SoundtrackFixture::reopen()
{
    viewer->performClose();
    ASSERT_EQ(viewerOf(mountain), nullptr);
    mainWindow()->openProduct(productWithID(mountain), false);
    viewer = viewerOf(mountain);
    ASSERT_NE(viewer, nullptr);
    ASSERT_NE(viewer->pdfDocument(), nullptr);
    view = viewer->pdfView();
    viewer->setAudioPlayerFactory(
        [log = plays](const QByteArray& data) { return std::make_unique<RecordingAudioPlayer>(log, data); });
}

const std::vector<PdfContentElement>& SoundtrackFixture::elements() const
{
    // A static empty vector keeps the returned reference valid before any package has loaded.
    static const std::vector<PdfContentElement> none;
    return viewer->soundtrackPdfContentElements() ? *viewer->soundtrackPdfContentElements() : none;
}
