#pragma once

#include "platform/Error.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

// The system's configuration constants, notification names, error domain and small helpers.

inline const QString appVersionString = QStringLiteral("1.4.0");
inline const QString appDataFileName = QStringLiteral("lomacdt");
inline const QString userAgentString = QStringLiteral("Lesora/1.4.0 (Mac app)");
inline const QString lesoraErrorDomain = QStringLiteral("LesoraErrorDomain");
inline const QString httpSessionCookieName = QStringLiteral("LOSessionID");

inline const QString notifSyncStarted = QStringLiteral("notifSyncStarted");
inline const QString notifSyncFinished = QStringLiteral("notifSyncFinished");
inline const QString notifProductImageDidBecomeAvailable = QStringLiteral("notifProductImageDidBecomeAvailable");
inline const QString notifAppUpdateIsAvailable = QStringLiteral("notifAppUpdateIsAvailable");

// Deployment settings of this build.
QString serverRequestBaseUrlString();
QString appUpdateUrlString();
QString websiteUrlString();
QString supportMailtoUrlString();
QString httpSessionCookieDomain();

// Form encoding of the text's UTF-8 bytes: letters, digits and "-._~" stay, a space becomes "+",
// every other byte becomes "%" and two upper-case hexadecimal digits.
QString urlEncodedString(const QString& text);

// A whole number from a decimal text; none when the text is no number or lies outside int32.
std::optional<qint32> numberFromString(const QString& text);

platform::Error errorWithLesoraCode(int code);

QImage resizedImageWithSize(const QImage& image, double width, double height);
// The same image for the factor 1.0; otherwise each side scaled and rounded half away from zero.
QImage resizedImageByScale(const QImage& image, double scale);

// The colour of an annotation colour code; every code outside 1 to 5 is fully transparent.
QColor NSColorFromAnnotationColor(qint32 color);
// Ellipses and rectangles can be resized; sticky notes and unknown types cannot.
bool AnnotationTypeCanBeResized(qint32 type);
// Between page space and the space of a box (given in page space, x() and y() its lower-left corner) whose
// lower-left corner is the origin.
QPointF NSPointFromMediaBoxToCropBox(QPointF point, const QRectF& box);
QPointF NSPointFromCropBoxToMediaBox(QPointF point, const QRectF& box);
