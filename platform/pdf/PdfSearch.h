#pragma once

#include <QObject>
#include <QRectF>
#include <QString>

#include <memory>
#include <thread>
#include <vector>

namespace platform {

class PdfSearchDelegate;

// A search of a document's text that ignores case, run page by page on a worker thread with its own copy
// of the document, so that the window stays responsive and hits arrive while the search goes on. The
// worker knows nothing of the caller's document or of this object's delegate: it only posts what it finds
// to this object on the main thread, the first page with hits at once and later ones gathered for a few
// milliseconds, so that a long list of hits does not wake the main thread for every page.
class PdfSearch : public QObject {
    Q_OBJECT
public:
    // The file of the document to search.
    explicit PdfSearch(QString path);
    // Cancels a running search.
    ~PdfSearch() override;

    PdfSearchDelegate* delegate() const { return m_delegate; }
    void setDelegate(PdfSearchDelegate* delegate) { m_delegate = delegate; }

    // Cancels a running search, then starts one for the text; the delegate hears of its beginning within
    // this call. An empty text finds nothing.
    void begin(const QString& text);
    // Stops a running search and returns once its worker is gone; the delegate hears nothing more of it.
    // The worker stops between two pages.
    void cancel();
    bool isFinding() const { return m_finding; }

private:
    struct Run;
    struct PageHits {
        int pageIndex;
        std::vector<QRectF> hits;
    };
    static void work(PdfSearch* owner, std::shared_ptr<Run> run);
    static void post(PdfSearch* owner, quint64 generation, std::vector<PageHits>& pages);
    void deliverPages(quint64 generation, const std::vector<PageHits>& pages);
    void deliverEnd(quint64 generation);
    bool isCurrent(quint64 generation) const { return m_finding && generation == m_generation; }

    QString m_path;
    PdfSearchDelegate* m_delegate = nullptr;
    bool m_finding = false;
    quint64 m_generation = 0;
    std::shared_ptr<Run> m_run;
    std::thread m_worker;
};

} // namespace platform
