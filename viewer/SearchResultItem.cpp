/*
 * Formats a result row's page number and hit count as display text.
 */
#include "viewer/SearchResultItem.h"

QString SearchResultItem::pageNumberString() const
{
    return QStringLiteral("Side %1").arg(m_pageNumber);
}

QString SearchResultItem::numberOfResultsString() const
{
    return QStringLiteral("%1 treff").arg(m_numberOfResults);
}
