#pragma once

#include <QObject>
#include <QRectF>
#include <QString>

#include <memory>
#include <thread>
#include <vector>

class QSocketNotifier;

namespace platform {

class PdfSearchDelegate;

// A search of a document's text that ignores case, run page by page on a worker thread with its own copy
// of the document, so that the window stays responsive and hits arrive while the search goes on.
//
// The worker knows nothing of the caller's document, of this object or of its delegate: it leaves what it
// finds in a mailbox of its own, under a lock, and wakes the main thread through an event counter, the
// first page with hits at once and later ones gathered for a few milliseconds, so that a long list of hits
// does not wake the main thread for every page. Nothing of Qt crosses between the threads.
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
    bool isFinding() const { return m_run != nullptr; }

private:
    struct Run;
    static void work(std::shared_ptr<Run> run);
    // Hands what the worker left in the mailbox to the delegate.
    void collect();

    QString m_path;
    PdfSearchDelegate* m_delegate = nullptr;
    int m_wakeUp = -1;
    QSocketNotifier* m_wakeUpNotifier = nullptr;
    std::shared_ptr<Run> m_run;
    std::thread m_worker;
};

} // namespace platform
