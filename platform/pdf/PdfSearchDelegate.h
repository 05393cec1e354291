#pragma once

namespace platform {

class PdfSearch;
class PdfSelection;

// Hears how a search goes, on the main thread: its beginning, then for every page with hits the page's
// beginning, each hit and the page's end, then the end of a search that ran through the document. A
// cancelled search tells nothing more.
class PdfSearchDelegate {
public:
    virtual void documentDidBeginDocumentFind(PdfSearch* search) = 0;
    virtual void documentDidBeginPageFind(PdfSearch* search, int pageIndex) = 0;
    virtual void documentDidFindMatch(PdfSearch* search, const PdfSelection& match) = 0;
    virtual void documentDidEndPageFind(PdfSearch* search, int pageIndex) = 0;
    virtual void documentDidEndDocumentFind(PdfSearch* search) = 0;

protected:
    virtual ~PdfSearchDelegate() = default;
};

} // namespace platform
