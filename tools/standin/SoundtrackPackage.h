#pragma once

#include <QByteArray>
#include <QRectF>
#include <QString>

#include <vector>

namespace standin
{

// One read-aloud element: boxes on a page (page space) and the slice of a sound file that reads them.
struct SoundtrackElement {
    QString id;
    int pageNumber = 1;
    std::vector<QRectF> boxes;
    QString soundFileId;
    double begin = 0;
    double end = 0;
    bool gaplessToFollow = false;
};

// MP3 data of the package, named by the elements.
struct SoundtrackFile {
    QString id;
    QByteArray mp3;
};

// Writes a soundtrack package: a 512-byte header whose bytes 256 to 511 hold the decimal offset of the
// index, the MP3 data of every file, then the JSON index (elements and files) to the end of the file.
class SoundtrackPackage
{
public:
    static constexpr int headerSize = 512;
    static constexpr int offsetFieldStart = 256;

    static QByteArray build(const std::vector<SoundtrackElement>& elements, const std::vector<SoundtrackFile>& files);

    // The box string of a rectangle: "x1 y1 x2 y2" with its lower-left and upper-right corners.
    static QString boxString(const QRectF& box);
};

} // namespace standin
