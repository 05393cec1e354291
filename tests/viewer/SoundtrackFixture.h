#pragma once

#include "tests/viewer/AnnotationFixture.h"
#include "tests/viewer/RecordingAudioPlayer.h"

#include <QByteArray>
#include <QJsonArray>

#include <memory>
#include <vector>

class Book;
struct PdfContentElement;

// The mountain book's Bokmål edition with a soundtrack package on disk, opened on its page 4 (whose crop box
// is offset inside its media box), its players recorded instead of played.
class SoundtrackFixture : public AnnotationFixture
{
protected:
    static constexpr qint32 bokmaal = 1011;

    // The stand-in's package of the edition: e1 and e2 on page 2 (e1 followed without a pause), e3 on page 3,
    // e4 of two boxes on page 4, all reading the sound file s1.
    QByteArray samplePackage() const;
    // A package of these elements whose one sound file s1 holds the stand-in's recorded speech.
    static QByteArray packageOf(const QJsonArray& elements);
    // An element of that sound file.
    static QJsonObject element(const QString& id, const QString& pageNumber, const QJsonArray& boxes, double begin = 0,
        double end = 0.5, int gaplessToFollow = 0);

    Book* mountainEdition() const;
    // Writes the package as this version of the edition, as a download leaves it.
    void writePackage(int version, const QByteArray& bytes);
    // Signs in, writes the package as version 1 (the latest) and opens the book on page 4.
    void openWithPackage(const QByteArray& bytes);
    // Closes the viewer and opens the book again from the library (on disk now, it opens at once).
    void reopen();

    const std::vector<PdfContentElement>& elements() const;

    std::shared_ptr<std::vector<RecordedPlay>> plays = std::make_shared<std::vector<RecordedPlay>>();
};
