// Feeds arbitrary bytes to the soundtrack package reader: as a whole package (header, index, the sound file of
// every entry) and as an index on its own, which must read as the tree reader it replaced reads it where the
// bytes are JSON, and be refused where they are not.
#include "tests/viewer/SoundpackageIndexTree.h"
#include "viewer/SoundpackageReader.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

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

    const std::optional<SoundpackageIndex> index = SoundpackageReader::parseIndex(bytes);
    const QString streamed = soundpackage_index_tree::describe(index);
    const QString expected = soundpackage_index_tree::describe(soundpackage_index_tree::readAsJson(bytes));
    if (streamed != expected) {
        std::fprintf(stderr, "the streaming reader read:\n%s\nthe tree reader:\n%s\n", qPrintable(streamed),
            qPrintable(expected));
        std::abort();
    }
    return 0;
}
