#pragma once

#include "platform/pdf/PdfTextIndex.h"

#include <QObject>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

class QSocketNotifier;

namespace platform {

class PdfSearchDelegate;

// A search of a document's text that ignores case, run page by page on a worker thread, so that the window
// stays responsive and hits arrive while the search goes on. It reads the document's text index, which the
// first search starts and which lives as long as this object or a worker of it: later searches read memory
// only, and a search goes through the pages in order, waiting for those not read yet. A hit stays within its
// page; a hit over a line break is one match with a rectangle for each line.
//
// The worker knows nothing of this object or of its delegate: it leaves what it finds in a mailbox of its
// own, under a lock, and wakes the main thread through an event counter, the first page with hits at once
// and later ones gathered for a few milliseconds, so that a long list of hits does not wake the main
// thread for every page. Nothing of Qt crosses between the threads. The worker holds what it reads and writes
// to (the index, the mailbox, the event counter) with this object, so that neither a cancel nor the end of
// this object waits for it to be scheduled: it finishes on its own.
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
    // this call. A run of white space in the text matches any run of white space or line breaks; a text of
    // white space only finds nothing.
    void begin(const QString& text);
    // Stops a running search without waiting for its worker; the delegate hears nothing more of it. The text
    // index goes on reading.
    void cancel();
    bool isFinding() const { return m_run != nullptr; }

private:
    struct Run;
    struct WakeUp;
    static void work(std::shared_ptr<Run> run, std::shared_ptr<const PdfTextIndex> index);
    // Hands what the worker left in the mailbox to the delegate.
    void collect();

    std::shared_ptr<PdfTextIndex> m_index;
    PdfSearchDelegate* m_delegate = nullptr;
    std::shared_ptr<const WakeUp> m_wakeUp;
    QSocketNotifier* m_wakeUpNotifier = nullptr;
    std::shared_ptr<Run> m_run;
};

} // namespace platform
