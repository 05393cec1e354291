#include "tools/standin/BookService.h"

#include "tools/standin/XmlElement.h"

#include <QRegularExpression>

namespace standin
{

namespace
{

    // The ids the reader writes with "%i"; anything else names nothing.
    std::optional<int> idParameter(const UrlEncodedForm& form, const QString& name)
    {
        const QString text = form.value(name).value_or(QString());
        // The pattern admits only an optional minus and digits; ok then rejects digit strings too
        // large for an int, such as "99999999999".
        static const QRegularExpression decimal(QStringLiteral("^-?[0-9]+$"));
        bool ok = false;
        const int id = text.toInt(&ok);
        if (!decimal.match(text).hasMatch() || !ok)
            return std::nullopt;
        return id;
    }

    Answer addressAnswer(const QString& url)
    {
        return Answer::xml(XmlElement(QStringLiteral("response"))
                               .attribute(QStringLiteral("success"), QStringLiteral("1"))
                               .child(QStringLiteral("url"), url)
                               .document());
    }

} // namespace

QString BookService::bookFilePath(int bookId)
{
    return QStringLiteral("/files/books/%1.pdf").arg(bookId);
}

QString BookService::coverPath(int productId)
{
    return QStringLiteral("/files/covers/%1.png").arg(productId);
}

QString BookService::soundtrackPath(int bookId, int version)
{
    return QStringLiteral("/files/soundtracks/%1-v%2.pkg").arg(bookId).arg(version);
}

Answer BookService::fileAction(const QString& action, const UrlEncodedForm& form, const QString& baseUrl) const
{
    if (action == QStringLiteral("product_image")) {
        // Every cover is drawn at one size, so the resolution asked for changes nothing.
        const auto productId = idParameter(form, QStringLiteral("product_id"));
        // A missing or malformed id, an unknown product and a product without a cover image all
        // give the same refusal.
        const auto product = productId ? m_catalog.product(*productId) : std::nullopt;
        if (!product || product->cover.isEmpty())
            return refusal(QStringLiteral("Produktet finnes ikke."));
        return addressAnswer(baseUrl + coverPath(product->id));
    }

    const auto bookId = idParameter(form, QStringLiteral("book_id"));
    const auto book = bookId ? m_catalog.book(*bookId) : std::nullopt;
    if (!book)
        return refusal(QStringLiteral("Boka finnes ikke."));
    if (action == QStringLiteral("book"))
        return addressAnswer(baseUrl + bookFilePath(book->id));
    // Reached only by the soundtrack action; a book at version 0 has no soundtrack and is refused
    // before any address is built.
    if (book->soundtrackVersion < 1)
        return refusal(QStringLiteral("Denne boka har ikke lydspor."));
    // For book 12 at version 3 the address ends in "/files/soundtracks/12-v3.pkg".
    return addressAnswer(baseUrl + soundtrackPath(book->id, book->soundtrackVersion));
}

Answer BookService::download(const QString& path) const
{
    static const QRegularExpression bookFile(QStringLiteral("^/files/books/(-?[0-9]+)\\.pdf$"));
    static const QRegularExpression cover(QStringLiteral("^/files/covers/(-?[0-9]+)\\.png$"));
    static const QRegularExpression soundtrack(QStringLiteral("^/files/soundtracks/(-?[0-9]+)-v([0-9]+)\\.pkg$"));

    // The patterns match whole paths only; anything else, or a match that names nothing, ends in
    // the 404 below.
    if (const auto match = bookFile.match(path); match.hasMatch()) {
        const auto book = m_catalog.book(match.captured(1).toInt());
        // A book without PDF bytes is 404 rather than an empty file.
        if (book && !book->pdf.isEmpty())
            return Answer::file("application/pdf", book->pdf);
    } else if (const auto match = cover.match(path); match.hasMatch()) {
        const auto product = m_catalog.product(match.captured(1).toInt());
        if (product && !product->cover.isEmpty())
            return Answer::file("image/png", product->cover);
    } else if (const auto match = soundtrack.match(path); match.hasMatch()) {
        const auto book = m_catalog.book(match.captured(1).toInt());
        // Only the current version is served: with soundtrackVersion 3,
        // "/files/soundtracks/12-v2.pkg" is 404.
        if (book && book->soundtrackVersion > 0 && book->soundtrackVersion == match.captured(2).toInt())
            return Answer::file("application/octet-stream", book->soundtrack);
    }
    return Answer::text(404, QStringLiteral("Ikke funnet."));
}

} // namespace standin
