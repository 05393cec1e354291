#pragma once

#include "platform/pdf/PdfOutlineItem.h"
#include "platform/pdf/PdfPageGeometry.h"
#include "platform/pdf/PdfTextBox.h"
#include "platform/pdf/PdfTextWord.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// A PDF file opened by the page engine (Poppler). Nothing else in the program includes the engine's
// headers. A document belongs to one thread: threads that render open their own.
//
// Any page may be unusable in a damaged file: such a page has no text, no search hits and no image, and
// its geometry is borrowed from a neighbour, so that a view can lay it out all the same.
class PdfDocument {
public:
    // None when the engine cannot open the file as a PDF document (or it is locked with a password).
    static std::unique_ptr<PdfDocument> open(const QString& path);
    // Whether the file is a PDF document that opens only with a password.
    static bool isLocked(const QString& path);
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    const QString& path() const { return m_path; }
    int pageCount() const;
    // Whether the engine yields the page at the index.
    bool hasPage(int index) const;
    // Read from the file on first use and kept.
    const PdfPageGeometry& pageGeometry(int index) const;

    // The page's words in reading order.
    std::vector<PdfTextBox> textBoxes(int index) const;
    // The page's words in reading order with their characters' boxes and line ends; none once `abort` is raised.
    std::vector<PdfTextWord> textWords(int index, const std::atomic<bool>* abort = nullptr) const;
    // Every place where the text occurs on the page, ignoring case, in page space.
    std::vector<QRectF> search(int index, const QString& text) const;
    // The top level of the document's outline.
    std::vector<PdfOutlineItem> outline() const;

    // The page's visible area at that many pixels per point, turned as displayed, on white. A null image
    // when the page cannot be rendered or `abort` was raised meanwhile.
    QImage render(int index, double pixelsPerPoint, const std::atomic<bool>* abort = nullptr) const;

private:
    struct Engine;
    PdfDocument(QString path, std::unique_ptr<Engine> engine);
    PdfPageGeometry readGeometry(int index) const;

    QString m_path;
    std::unique_ptr<Engine> m_engine;
    mutable std::vector<std::optional<PdfPageGeometry>> m_geometry;
};

} // namespace platform
