// The helper that reads the top level of a PDF file's outline for the second engine's view, in a process that
// the reader can stop (see AltPdfOutline): it writes the entries to standard output and exits with 0, or with
// 1 when the file cannot be opened.
#include "platform/pdf/AltPdfOutline.h"

#include <QCoreApplication>
#include <QFile>
#include <QPdfBookmarkModel>
#include <QPdfDocument>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2)
        return 2;
    QPdfDocument document;
    if (document.load(arguments.at(1)) != QPdfDocument::Error::None)
        return 1;
    QPdfBookmarkModel model;
    model.setDocument(&document);
    std::vector<platform::AltPdfOutlineEntry> entries;
    const int rows = std::min(model.rowCount(), platform::AltPdfOutline::maximumEntries);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = model.index(row, 0);
        entries.push_back({ model.data(index, int(QPdfBookmarkModel::Role::Title)).toString(),
            model.data(index, int(QPdfBookmarkModel::Role::Page)).toInt() });
    }
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    out.write(platform::AltPdfOutline::answer(entries));
    return 0;
}
