/*
 * Fills a language combo box from a product's books, ordered by last use and then by language,
 * with each language listed once.
 */
#include "windows/LanguagePopup.h"

#include "model/Book.h"
#include "model/Product.h"

#include <QComboBox>

#include <algorithm>

void FillPopupWithLanguagesOfProduct(QComboBox* popup, const Product* product)
{
    popup->clear();
    if (!product)
        return;
    std::vector<Book*> books = product->books();
    // Newest lastUsed first; ties fall back to case-sensitive character order, so with equal
    // stamps a language "B" comes before "a", since uppercase letters sort first.
    std::stable_sort(books.begin(), books.end(), [](const Book* a, const Book* b) {
        if (a->lastUsed() != b->lastUsed())
            return a->lastUsed() > b->lastUsed();
        return QString::compare(a->language(), b->language(), Qt::CaseSensitive) < 0;
    });
    for (const Book* book : books) {
        const int present = popup->findText(book->language(), Qt::MatchFixedString | Qt::MatchCaseSensitive);
        if (present >= 0)
            popup->removeItem(present);
        popup->addItem(book->language());
    }
    // Index -1 leaves nothing selected when the product has no books.
    popup->setCurrentIndex(popup->count() > 0 ? 0 : -1);
}
