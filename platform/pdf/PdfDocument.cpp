/*
 * Wraps Poppler. The file is opened through the Qt binding for rendering, text, search and the
 * outline, and through the C++ binding, on first need, for page boxes and orientation. Each page's
 * geometry is read on first request and cached in m_geometry. Text and search results are mapped
 * into page space with that geometry. Rendering and word extraction take an optional atomic flag,
 * which the engine polls through shouldAbort; a result finished after the flag was raised is
 * discarded.
 */
#include "platform/pdf/PdfDocument.h"

#include "platform/pdf/PdfOutlineNode.h"

#include <poppler-document.h>
#include <poppler-page.h>
#include <poppler-qt6.h>

namespace platform {

namespace {

// A4, for a page whose boxes cannot be read from a file without a usable neighbour.
const QRectF defaultBox(0, 0, 595, 842);

QRectF boxFrom(const poppler::rectf& r)
{
    // normalized() swaps edges so that width and height are never negative.
    return QRectF(r.x(), r.y(), r.width(), r.height()).normalized();
}

// The engine reports what it finds wrong with a file on the standard error stream; the program writes no
// log, and a damaged file shows itself in what the document can and cannot give.
void ignoreEngineMessage(const QString&, const QVariant&) { }

std::unique_ptr<Poppler::Document> load(const QString& path)
{
    // The comma expression installs the silencing handler once, on the first load; a static local
    // is initialised only once, even across threads.
    static const bool quiet = (Poppler::setDebugErrorFunction(ignoreEngineMessage, QVariant()), true);
    Q_UNUSED(quiet);
    return Poppler::Document::load(path);
}

bool shouldAbort(const QVariant& closure)
{
    // The closure carries the flag's address as an integer; a null address means the work is never
    // aborted.
    const auto* flag = reinterpret_cast<const std::atomic<bool>*>(closure.value<quintptr>());
    return flag && flag->load(std::memory_order_relaxed);
}

} // namespace

// The same file is opened by both bindings: only the C++ one tells the media box from the crop box.
struct PdfDocument::Engine {
    // Shared with the entries of the outline.
    std::shared_ptr<Poppler::Document> document;
    // Loaded on the first readGeometry, not by open; it stays null if that binding cannot read the
    // file.
    std::unique_ptr<poppler::document> boxes;
};

std::unique_ptr<PdfDocument> PdfDocument::open(const QString& path)
{
    auto engine = std::make_unique<Engine>();
    engine->document = load(path);
    // A locked file also gives none; isLocked tells that case apart from an unreadable one.
    if (!engine->document || engine->document->isLocked())
        return nullptr;
    // These hints and the white paper apply to every page rendered from this document.
    engine->document->setRenderHint(Poppler::Document::Antialiasing, true);
    engine->document->setRenderHint(Poppler::Document::TextAntialiasing, true);
    engine->document->setPaperColor(Qt::white);
    return std::unique_ptr<PdfDocument>(new PdfDocument(path, std::move(engine)));
}

bool PdfDocument::isLocked(const QString& path)
{
    const std::unique_ptr<Poppler::Document> document = load(path);
    return document && document->isLocked();
}

// One empty slot per page; a negative count from the engine gives no slots. The vector is never
// resized afterward, so references handed out by pageGeometry stay valid.
PdfDocument::PdfDocument(QString path, std::unique_ptr<Engine> engine)
    : m_path(std::move(path))
    , m_engine(std::move(engine))
    , m_geometry(size_t(std::max(0, m_engine->document->numPages())))
{
}

PdfDocument::~PdfDocument() = default;

int PdfDocument::pageCount() const
{
    return int(m_geometry.size());
}

bool PdfDocument::hasPage(int index) const
{
    // The page object is made only for the test and released at once.
    return index >= 0 && index < pageCount() && m_engine->document->page(index) != nullptr;
}

const PdfPageGeometry& PdfDocument::pageGeometry(int index) const
{
    // at() throws std::out_of_range for an index outside the document.
    auto& slot = m_geometry.at(size_t(index));
    if (!slot)
        slot = readGeometry(index);
    return *slot;
}

PdfPageGeometry PdfDocument::readGeometry(int index) const
{
    if (!m_engine->boxes) {
        const QByteArray file = m_path.toLocal8Bit();
        m_engine->boxes.reset(poppler::document::load_from_file(std::string(file.constData(), size_t(file.size()))));
    }
    std::unique_ptr<poppler::page> page;
    if (m_engine->boxes && index < m_engine->boxes->pages())
        page.reset(m_engine->boxes->create_page(index));
    if (!page) {
        // Borrowed from the page before, so that a damaged page takes the size its neighbours have.
        return index > 0 ? pageGeometry(index - 1) : PdfPageGeometry{defaultBox, defaultBox, 0};
    }
    PdfPageGeometry geometry;
    geometry.mediaBox = boxFrom(page->page_rect(poppler::media_box));
    geometry.cropBox = boxFrom(page->page_rect(poppler::crop_box));
    // An empty crop box falls back to the media box, and if that is empty too, both become A4.
    if (geometry.cropBox.isEmpty())
        geometry.cropBox = geometry.mediaBox;
    if (geometry.cropBox.isEmpty())
        geometry.cropBox = geometry.mediaBox = defaultBox;
    switch (page->orientation()) {
    case poppler::page::landscape:
        geometry.rotation = 90;
        break;
    case poppler::page::upside_down:
        geometry.rotation = 180;
        break;
    case poppler::page::seascape:
        geometry.rotation = 270;
        break;
    default:
        geometry.rotation = 0;
        break;
    }
    return geometry;
}

std::vector<PdfTextBox> PdfDocument::textBoxes(int index) const
{
    std::vector<PdfTextBox> words;
    if (!hasPage(index))
        return words;
    const PdfPageGeometry& geometry = pageGeometry(index);
    for (const auto& box : m_engine->document->page(index)->textList())
        words.push_back({ box->text(), geometry.toPage(box->boundingBox()), box->hasSpaceAfter(), !box->nextWord() });
    return words;
}

std::vector<PdfTextWord> PdfDocument::textWords(int index, const std::atomic<bool>* abort) const
{
    std::vector<PdfTextWord> words;
    if (!hasPage(index))
        return words;
    const PdfPageGeometry& geometry = pageGeometry(index);
    const auto boxes = m_engine->document->page(index)->textList(Poppler::Page::Rotate0, shouldAbort,
                                                                 QVariant::fromValue(quintptr(abort)));
    // The list may be partial once the engine has stopped for the flag, so it is dropped.
    if (abort && abort->load())
        return words;
    words.reserve(boxes.size());
    for (const auto& box : boxes) {
        PdfTextWord word{box->text(), geometry.toPage(box->boundingBox()), {}, box->hasSpaceAfter(), !box->nextWord()};
        // One box per code point: a character beyond the basic plane takes two units of the text.
        int count = 0;
        // Counts code points: a letter followed by one character beyond the basic plane is three
        // units, two code points, and so two boxes.
        for (const QChar unit : std::as_const(word.text))
            count += unit.isLowSurrogate() ? 0 : 1;
        word.charBoxes.reserve(size_t(count));
        for (int i = 0; i < count; ++i)
            word.charBoxes.push_back(geometry.toPage(box->charBoundingBox(i)));
        words.push_back(std::move(word));
    }
    return words;
}

std::vector<QRectF> PdfDocument::search(int index, const QString& text) const
{
    std::vector<QRectF> hits;
    // An empty text finds nothing; the index is checked before the engine is asked for the page.
    if (text.isEmpty() || index < 0 || index >= pageCount())
        return hits;
    const std::unique_ptr<Poppler::Page> page = m_engine->document->page(index);
    if (!page)
        return hits;
    const PdfPageGeometry& geometry = pageGeometry(index);
    for (const QRectF& hit : page->search(text, Poppler::Page::IgnoreCase))
        hits.push_back(geometry.toPage(hit));
    return hits;
}

std::vector<PdfOutlineItem> PdfDocument::outline() const
{
    std::vector<PdfOutlineItem> items;
    // Each node shares the Qt document, so items stay usable on their own; the page count lets
    // them check their destinations.
    for (const Poppler::OutlineItem& item : m_engine->document->outline())
        items.emplace_back(
            std::make_shared<const PdfOutlineItem::Node>(PdfOutlineItem::Node{m_engine->document, item, pageCount()}));
    return items;
}

QImage PdfDocument::render(int index, double pixelsPerPoint, const std::atomic<bool>* abort) const
{
    if (index < 0 || index >= pageCount())
        return {};
    const std::unique_ptr<Poppler::Page> page = m_engine->document->page(index);
    if (!page)
        return {};
    // 72 points make an inch: 2 pixels per point is 144 dpi. The -1 arguments render the whole
    // page at its full size.
    const double dpi = 72.0 * pixelsPerPoint;
    QImage image = page->renderToImage(dpi, dpi, -1, -1, -1, -1, Poppler::Page::Rotate0, nullptr, nullptr,
                                       shouldAbort, QVariant::fromValue(quintptr(abort)));
    if (abort && abort->load())
        return {};
    return image;
}

} // namespace platform
