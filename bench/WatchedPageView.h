// A page view set up as the book viewer sets it up (fitted, no page breaks, in a page area of the viewer
// window's size) that tells the benchmarks when it has painted a frame, and whether the frame showed the
// sharp image of the current page.
#pragma once

#include "platform/pdf/PageView.h"
#include "platform/pdf/RenderService.h"

namespace bench
{

class WatchedPageView : public platform::PageView
{
public:
    explicit WatchedPageView(DisplayMode mode)
    {
        resize(860, 860);
        setDisplaysPageBreaks(false);
        setAutoScales(true);
        setDisplayMode(mode);
    }

    bool painted = false;
    bool sharp = false;

    double resolution() const { return scaleFactor() * viewport()->devicePixelRatioF(); }
    bool hasSharpImage(int page) const
    {
        return renderService() && renderService()->cache().contains(page, resolution());
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        sharp = hasSharpImage(currentPageIndex());
        platform::PageView::paintEvent(event);
        painted = true;
    }
};

} // namespace bench
