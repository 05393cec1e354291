// Feeds arbitrary bytes to the soundtrack package reader: as a whole package (header, index, the sound file of
// every entry) and as an index on its own.
#include "viewer/SoundpackageReader.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer package;
    package.setData(bytes);
    package.open(QIODevice::ReadOnly);
    const SoundpackageReader::Result result = SoundpackageReader::read(package);
    for (const SoundpackageSoundFile& file : result.index.files)
        SoundpackageReader::soundFileData(package, file);
    for (const PdfContentElement& element : result.index.pdfContentElements)
        element.pageNumberValue();
    if (const std::optional<SoundpackageIndex> index = SoundpackageReader::parseIndex(bytes))
        for (const PdfContentElement& element : index->pdfContentElements)
            element.pageNumberValue();
    return 0;
}
