/*
 * Checks the model's derived values on a store opened on a temporary file for each test. It covers
 * which edition of a product counts as most recently used, which page a book opens at, and the
 * product ids a user lists. It also covers how bookmarks and annotations are filtered by a book's
 * service id, and which text fields start empty or absent. The last test saves the store, reopens
 * it and checks that an empty title and an absent author both come back as they were.
 */
#include "model/Annotation.h"
#include "model/Book.h"
#include "model/Bookmark.h"
#include "model/LOMacApp.h"
#include "model/Product.h"
#include "model/User.h"
#include "platform/store/ObjectContext.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

class ModelLogic : public ::testing::Test {
protected:
    // Each test opens its own store in its own temporary folder, so rows from one test never reach
    // another; a failed open stops the test and prints the store's message.
    void SetUp() override
    {
        platform::Error error;
        context = platform::ObjectContext::open(dir.filePath("lomacdt"), LOMacAppModel(), &error);
        ASSERT_TRUE(context) << error.message.toStdString();
    }

    // Plain insertion, whose text fields stay null, unlike rows made by
    // insertNewObjectWithEmptyStrings.
    Product* product()
    {
        return static_cast<Product*>(context->insertNewObject(Product::entityName));
    }

    // A book of the given language and last-used value, attached to parent.
    Book* book(Product* parent, const char* language, qint32 lastUsed)
    {
        auto* book = insertNewObjectWithEmptyStrings<Book>(context.get());
        book->setLanguage(QString::fromUtf8(language));
        book->setLastUsed(lastUsed);
        book->setParentProduct(parent);
        return book;
    }

    QTemporaryDir dir;
    std::unique_ptr<platform::ObjectContext> context;
};

TEST_F(ModelLogic, MostRecentlyUsedBookIsNewestThenFirstLanguageInPlainOrder)
{
    // The book with the largest lastUsed wins, and among equals the language first in plain
    // character order wins: {sv 3, en 3, nb 7} gives nb, {nb 0, en 0} gives en, and a product
    // without books gives no book.
    const struct {
        std::vector<std::pair<const char*, qint32>> books;
        const char* current;
    } cases[] = {
        {{}, nullptr},
        {{{"nb", 5}}, "nb"},
        {{{"nb", 5}, {"en", 9}}, "en"},
        {{{"nb", 0}, {"en", 0}}, "en"},
        {{{"nb", 0}, {"Nn", 0}}, "Nn"},  // upper case sorts before lower case
        {{{"sv", 3}, {"en", 3}, {"nb", 7}}, "nb"},
    };
    // Each case uses a new product, so books from earlier cases never compete.
    for (const auto& c : cases) {
        auto* p = product();
        for (const auto& [language, lastUsed] : c.books)
            book(p, language, lastUsed);
        Book* current = p->mostRecentlyUsedBook();
        if (!c.current) {
            EXPECT_EQ(current, nullptr);
            continue;
        }
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current->language(), QString::fromUtf8(c.current));
    }
}

TEST_F(ModelLogic, PageNumberToOpenFallsBackToDefaultPageOnce)
{
    const struct {
        qint32 currentPage, defaultPage, opened, heldAfter;
    } cases[] = {{0, 7, 7, 7}, {12, 7, 12, 12}, {0, 0, 0, 0}, {-3, 4, 4, 4}};
    for (const auto& c : cases) {
        auto* b = book(product(), "nb", 0);
        b->setCurrentPage(c.currentPage);
        b->setDefaultPage(c.defaultPage);
        EXPECT_EQ(b->pageNumberToOpen(), c.opened);
        EXPECT_EQ(b->currentPage(), c.heldAfter);
    }
}

TEST_F(ModelLogic, CommaSeparatedProductIDs)
{
    auto* user = insertNewObjectWithEmptyStrings<User>(context.get());
    // A user without products lists nothing.
    EXPECT_EQ(user->commaSeparatedProductIDs(), QString(""));
    auto* first = product();
    first->setDbid(17);
    first->setOwner(user);
    EXPECT_EQ(user->commaSeparatedProductIDs(), QString("17"));
    auto* second = product();
    second->setDbid(-4);
    second->setOwner(user);
    // The test does not rely on the order of the ids, so it sorts them; a negative id is listed
    // with its sign.
    QStringList ids = user->commaSeparatedProductIDs().split(',');
    ids.sort();
    EXPECT_EQ(ids, QStringList({"-4", "17"}));
}

TEST_F(ModelLogic, BookmarksAndAnnotationsForBookFilterByTheBooksServiceId)
{
    auto* user = insertNewObjectWithEmptyStrings<User>(context.get());
    auto* mine = book(product(), "nb", 0);
    mine->setDbid(100);
    auto* other = book(product(), "nb", 0);
    other->setDbid(200);
    EXPECT_TRUE(user->bookmarksForBook(mine).empty());
    EXPECT_TRUE(user->annotationsForBook(mine).empty());
    // Two bookmarks and two annotations name book 100 and one of each names 200, so a book is
    // matched by its service id, not by the object.
    for (qint32 bookID : {100, 200, 100}) {
        auto* bookmark = insertNewObjectWithEmptyStrings<Bookmark>(context.get());
        bookmark->setParentBookID(bookID);
        bookmark->setPageNumber(3);
        user->addBookmarksObject(bookmark);
        auto* annotation = insertNewObjectWithEmptyStrings<Annotation>(context.get());
        annotation->setParentBookID(bookID);
        annotation->setPageNumber(3);
        annotation->setOwner(user);
    }
    EXPECT_EQ(user->bookmarksForBook(mine).size(), 2u);
    EXPECT_EQ(user->annotationsForBook(mine).size(), 2u);
    EXPECT_EQ(user->bookmarksForBook(other).size(), 1u);
    // Removing the one bookmark of book 200 leaves none for that book.
    user->removeBookmarksObject(user->bookmarksForBook(other).front());
    EXPECT_TRUE(user->bookmarksForBook(other).empty());
}

TEST_F(ModelLogic, EmptyStringInsertionVersusPlainInsertion)
{
    auto* user = insertNewObjectWithEmptyStrings<User>(context.get());
    // Rows made with empty strings hold empty text that is not null.
    for (const QString& text : {user->apiAccessKey(), user->fullName(), user->email()}) {
        EXPECT_FALSE(text.isNull());
        EXPECT_TRUE(text.isEmpty());
    }
    auto* plain = product();
    for (const QString& text : {plain->title(), plain->author(), plain->publisher(), plain->category()})
        EXPECT_TRUE(text.isNull());
    auto* b = insertNewObjectWithEmptyStrings<Book>(context.get());
    for (const QString& text : {b->author(), b->degr(), b->isbn(), b->language(), b->productIdentifier(),
                                b->publishYear(), b->textDescription(), b->title()})
        EXPECT_FALSE(text.isNull());
    // Numbers and flags start at zero and false.
    EXPECT_EQ(b->currentPage(), 0);
    EXPECT_FALSE(b->downloaded());
}

TEST_F(ModelLogic, AbsentAndEmptyTextSurviveSaveAndReopen)
{
    auto* kept = product();
    kept->setDbid(1);
    // An empty title, which the reopened store must keep apart from the null author.
    kept->setTitle(QStringLiteral(""));
    platform::Error error;
    ASSERT_TRUE(context->save(&error)) << error.message.toStdString();
    // The old context is closed before the same file is opened again.
    context.reset();
    context = platform::ObjectContext::open(dir.filePath("lomacdt"), LOMacAppModel(), &error);
    ASSERT_TRUE(context);
    const auto products = context->fetch(Product::entityName);
    ASSERT_EQ(products.size(), 1u);
    auto* reopened = static_cast<Product*>(products.front());
    EXPECT_FALSE(reopened->title().isNull());
    EXPECT_TRUE(reopened->author().isNull());
}
