// What a synchronisation answer makes of the held library, as the store file holds it afterwards.
#include "app/AppDelegate.h"
#include "app/FileManager.h"
#include "model/Book.h"
#include "model/Product.h"
#include "tests/server/SyncFixture.h"

#include <QFile>

// Test fixture with nothing beyond SyncFixture; the merge tests share it.
class SyncMerge : public SyncFixture
{
};

// Each case starts a new signed-in app on the baseline library, answers with one body, and
// compares the whole stored library text. The user's annotations and bookmarks are appended
// unchanged.
TEST_F(SyncMerge, AnswersMakeTheExpectedLibrary)
{
    // In the case of an id listed twice, the entries apply in turn to one row. For P2, "First"
    // sets the title and book 21, then "Second" sets only the author. It has no title or books, so
    // it keeps both from the earlier entry.
    const struct {
        const char* name;
        // Even success="0" without products records the synchronisation time, as the "synced now"
        // line of that case shows.
        const char* rootAttributes;
        // In the books case, B11 keeps page=7 and used=500 from the held row while taking the new
        // title. The new B13 starts at 0, and the unlisted B12 is removed.
        const char* body;
        // The expected store text uses P and B lines for products and books. A dash marks an
        // absent text, "" an empty one, and used=now the merge time. A product without an id
        // attribute becomes P0.
        const char* library;
    } cases[] = {
        { "a product of another type creates nothing and leaves the held one", R"(success="1")",
            R"(<products><product id="1" type="2" title="Annet"><book id="11"><title>Annet</title></book></product>
            <product id="7" type="0" title="Null"/><product id="8" title="Ingen type"/>
            <product id="9" type="x"/></products>)",
            R"(synced now
P1 "Held one" "A1" "Pub1" "Cat1" used=1000
  B11 "Old 11" page=7 used=500 downloaded=1
  B12 "Old 12" page=3 used=400 downloaded=1
P2 "Held two" "A2" "Pub2" "Cat2" used=2000
  B21 "Old 21" page=9 used=600 downloaded=0
)" },
        { "an absent text keeps the held one, an empty text replaces it", R"(success="1")",
            R"(<products><product id="1" type="1" title="" publisher="Ny forlag" category="">
            <book id="11"><title>New 11</title></book><book id="12"><title>New 12</title></book>
            </product></products>)",
            R"(synced now
P1 "" "A1" "Ny forlag" "" used=1000
  B11 "New 11" page=7 used=500 downloaded=1
  B12 "New 12" page=3 used=400 downloaded=1
P2 "Held two" "A2" "Pub2" "Cat2" used=2000
  B21 "Old 21" page=9 used=600 downloaded=0
)" },
        { "an entry without books takes over the held books with their reading state", R"(success="1")",
            R"(<products><product id="1" type="1" title="Renamed"/></products>)",
            R"(synced now
P1 "Renamed" "A1" "Pub1" "Cat1" used=1000
  B11 "Old 11" page=7 used=500 downloaded=1
  B12 "Old 12" page=3 used=400 downloaded=1
P2 "Held two" "A2" "Pub2" "Cat2" used=2000
  B21 "Old 21" page=9 used=600 downloaded=0
)" },
        { "books carry their reading state over by id; a held book no longer listed leaves", R"(success="1")",
            R"(<products><product id="1" type="1" title="One">
            <book id="11"><title>New 11</title></book><book id="13"><title>New 13</title></book>
            </product></products>)",
            R"(synced now
P1 "One" "A1" "Pub1" "Cat1" used=1000
  B11 "New 11" page=7 used=500 downloaded=1
  B13 "New 13" page=0 used=0 downloaded=0
P2 "Held two" "A2" "Pub2" "Cat2" used=2000
  B21 "Old 21" page=9 used=600 downloaded=0
)" },
        { "a product not held joins the library with the time of the merge", R"(success="1")",
            R"(<products><product id="5" type="1" title="Ny" author="F" publisher="P" category="K">
            <book id="51"><title>Bok</title></book></product>
            <product id="6" type="1" title="Uten bøker"/><product type="1" title="Uten id"/></products>)",
            R"(synced now
P0 "Uten id" - - - used=now
P1 "Held one" "A1" "Pub1" "Cat1" used=1000
  B11 "Old 11" page=7 used=500 downloaded=1
  B12 "Old 12" page=3 used=400 downloaded=1
P2 "Held two" "A2" "Pub2" "Cat2" used=2000
  B21 "Old 21" page=9 used=600 downloaded=0
P5 "Ny" "F" "P" "K" used=now
  B51 "Bok" page=0 used=0 downloaded=0
P6 "Uten bøker" - - - used=now
)" },
        { "an id listed twice leaves one row: the later entry replaces the earlier", R"(success="1")",
            R"(<products><product id="2" type="1" title="First"><book id="21"><title>New 21</title></book></product>
            <product id="2" type="1" author="Second"/>
            <product id="6" type="1" title="A"><book id="61"/></product><product id="6" type="1" title="B"/>
            </products>)",
            R"(synced now
P1 "Held one" "A1" "Pub1" "Cat1" used=1000
  B11 "Old 11" page=7 used=500 downloaded=1
  B12 "Old 12" page=3 used=400 downloaded=1
P2 "First" "Second" "Pub2" "Cat2" used=2000
  B21 "New 21" page=9 used=600 downloaded=0
P6 "B" - - - used=now
  B61 - page=0 used=0 downloaded=0
)" },
        { "of several products elements the last counts", R"(success="1")",
            R"(<products><product id="5" type="1" title="Ignored"/></products>
            <products><product id="6" type="1" title="Counted"/></products>)",
            R"(synced now
P1 "Held one" "A1" "Pub1" "Cat1" used=1000
  B11 "Old 11" page=7 used=500 downloaded=1
  B12 "Old 12" page=3 used=400 downloaded=1
P2 "Held two" "A2" "Pub2" "Cat2" used=2000
  B21 "Old 21" page=9 used=600 downloaded=0
P6 "Counted" - - - used=now
)" },
        { "a refusal without products records only the time", R"(success="0")",
            R"(<errormessage>Ingen tilgang</errormessage>)",
            R"(synced now
P1 "Held one" "A1" "Pub1" "Cat1" used=1000
  B11 "Old 11" page=7 used=500 downloaded=1
  B12 "Old 12" page=3 used=400 downloaded=1
P2 "Held two" "A2" "Pub2" "Cat2" used=2000
  B21 "Old 21" page=9 used=600 downloaded=0
)" },
    };
    // Annotations and bookmarks belong to the user, not to the rows the answer replaces.
    const QString untouched = QStringLiteral(R"(annotation book=11 page=4 type=2 "Merk"
annotation book=12 page=2 type=5 "Notat"
bookmark book=11 page=5 "Kapittel 1"
bookmark book=12 page=3 "Kapittel 2"
)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.reset();
        // A fresh app per case keeps each merge from seeing another case's result.
        app = std::make_unique<SignedInApp>(userID, QStringLiteral("key-42"));
        holdBaseline();
        // Checking the baseline first places any failure on the merge rather than on the setup.
        ASSERT_EQ(storedLibrary(), QString::fromUtf8(baselineLibrary));
        answerWith(QString::fromUtf8(c.rootAttributes), QString::fromUtf8(c.body));
        ASSERT_TRUE(synchronise());
        // The annotations and bookmarks stay even in the case where B12 leaves the library.
        EXPECT_EQ(storedLibrary(), QString::fromUtf8(c.library) + untouched);
    }
}

TEST_F(SyncMerge, KeptEditionKeepsItsDownloadedFile)
{
    holdBaseline();
    FileManager* files = app->appDelegate().fileManager();
    // The path is taken before the synchronisation so it can be compared with the path afterwards.
    const QString heldFile = files->bookFileURL(heldProduct(1)).toLocalFile();
    answerWith(R"(success="1")", R"(<products><product id="1" type="1" title="One">
        <book id="11"><title>New 11</title></book><book id="12"><title>New 12</title></book>
        </product></products>)");
    ASSERT_TRUE(synchronise());

    Product* product = heldProduct(1);
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(product->title(), QString("One"));
    ASSERT_NE(product->mostRecentlyUsedBook(), nullptr);
    // In the baseline, B11 has used=500 and B12 has 400, so B11 remains the most recently used
    // book.
    EXPECT_EQ(product->mostRecentlyUsedBook()->dbid(), 11);
    EXPECT_TRUE(product->mostRecentlyUsedBook()->downloaded());
    EXPECT_EQ(files->bookFileURL(product).toLocalFile(), heldFile);
    QFile file(heldFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Same path and same bytes mean the merge neither moved nor rewrote the downloaded file.
    EXPECT_EQ(file.readAll(), bookFileBytes);
}

TEST_F(SyncMerge, BookElementsAreReadAsTheAnswerGivesThem)
{
    answerWith(R"(success="1")", R"(<products><product id="3" type="1" title="T">
        <book id="31" degr="vgs"><title>Første tittel</title><author>Forf</author>
          <language>nn</language><numberofpages>321</numberofpages><defaultpage>7</defaultpage>
          <isbn>978-82</isbn><publishyear>2021</publishyear><productidentifier>no.31</productidentifier>
          <textdescription><![CDATA[<b>fet</b>]]></textdescription><latestelementsetversion>4</latestelementsetversion>
          <latestelementsetfilesize>2048</latestelementsetfilesize><title>Siste <i>tittel</i> &amp; mer</title></book>
        <book id="x"><title/><numberofpages>mange</numberofpages><defaultpage> 12 </defaultpage>
          <latestelementsetfilesize>99999999999</latestelementsetfilesize></book>
        </product></products>)");
    ASSERT_TRUE(synchronise());

    Product* product = heldProduct(3);
    ASSERT_NE(product, nullptr);
    std::vector<Book*> books = product->books();
    ASSERT_EQ(books.size(), 2u);
    // Sorting by descending dbid puts 31 first and the book whose id "x" reads as 0 second.
    std::sort(books.begin(), books.end(), [](const Book* a, const Book* b) { return a->dbid() > b->dbid(); });
    const Book* full = books[0];
    EXPECT_EQ(full->dbid(), 31);
    EXPECT_EQ(full->degr(), QString("vgs"));
    // Of the two title elements, the last one counts. Its markup is flattened to text and &amp; is
    // decoded, so "Siste <i>tittel</i> &amp; mer" becomes "Siste tittel & mer".
    EXPECT_EQ(full->title(), QString("Siste tittel & mer"));
    EXPECT_EQ(full->author(), QString("Forf"));
    EXPECT_EQ(full->language(), QString("nn"));
    EXPECT_EQ(full->numberOfPages(), 321);
    EXPECT_EQ(full->defaultPage(), 7);
    EXPECT_EQ(full->isbn(), QString("978-82"));
    EXPECT_EQ(full->publishYear(), QString("2021"));
    EXPECT_EQ(full->productIdentifier(), QString("no.31"));
    // CDATA content is kept as literal text, tags included.
    EXPECT_EQ(full->textDescription(), QString("<b>fet</b>"));
    EXPECT_EQ(full->latestElementSetVersion(), 4);
    EXPECT_EQ(full->latestElementSetFilesize(), 2048);

    // Absent elements leave no value, an empty one is the empty text, and what is not a 32-bit number is 0.
    const Book* sparse = books[1];
    EXPECT_EQ(sparse->dbid(), 0);
    EXPECT_TRUE(sparse->degr().isNull());
    EXPECT_FALSE(sparse->title().isNull());
    EXPECT_EQ(sparse->title(), QString(""));
    for (const QString& text : { sparse->author(), sparse->language(), sparse->isbn(), sparse->publishYear(),
             sparse->productIdentifier(), sparse->textDescription() })
        EXPECT_TRUE(text.isNull());
    EXPECT_EQ(sparse->numberOfPages(), 0);
    // Surrounding spaces are accepted in numbers, " 12 " reads as 12, unlike flags, which must be
    // exactly "1".
    EXPECT_EQ(sparse->defaultPage(), 12);
    EXPECT_EQ(sparse->latestElementSetVersion(), 0);
    // 99999999999 does not fit in 32 bits, so it reads as 0.
    EXPECT_EQ(sparse->latestElementSetFilesize(), 0);
}
