#pragma once

#include <QImage>
#include <QtGlobal>

// Hears what the second engine's view shows.
class AltPDFViewDelegate
{
public:
    virtual ~AltPDFViewDelegate() = default;
    // The page shown is now the one at this 0-based index.
    virtual void altViewPageIndexChanged(qint32 index) = 0;
    // A page was rendered: its image, w by h pixels.
    virtual void altViewPageRep(const QImage& rep, qint32 w, qint32 h) = 0;
    // The page shown cannot be drawn: a notice takes its place, w by h pixels, as large as the page would be.
    virtual void altViewPageCannotBeShown(qint32 w, qint32 h) = 0;
};
