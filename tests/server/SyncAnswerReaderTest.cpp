// The streaming reader of the library answer against the tree readers: the same answer must give the
// same rows, whatever order, nesting, blank text or repetition it comes in; and an answer that cannot be
// read whole leaves nothing behind.
#include "server/SyncAnswerReader.h"

#include "app/Common.h"
#include "model/Book.h"
#include "model/LOMacApp.h"
#include "model/Product.h"
#include "platform/store/ObjectContext.h"
#include "server/XMLAnswer.h"
#include "server/XMLAnswerBuffer.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <random>

namespace
{

// Both readers get this same limit, so a refusal caused by size alone would show up on both sides
// and still compare equal.
constexpr qsizetype sizeLimit = 256 * 1024 * 1024;

// A null text prints as "-" and any other text, the empty one included, prints in double quotes,
// so an absent attribute or element and an empty one stay apart in the row lines: title="" gives
// "" while no title gives -.
QString shown(const QString& text)
{
    return text.isNull() ? QStringLiteral("-") : QLatin1Char('"') + text + QLatin1Char('"');
}

// The book's child elements that are read as text, in the order every book line prints them;
// fromRows pairs its getters with these names by index, so a name added here needs its getter at
// the same place there.
const char* const bookTexts[]
    = { "title", "author", "language", "isbn", "publishyear", "productidentifier", "textdescription" };
// The book's child elements that are read as numbers; fromRows pairs them by index just as it does
// the texts.
const char* const bookNumbers[]
    = { "numberofpages", "defaultpage", "latestelementsetversion", "latestelementsetfilesize" };

// Text that numberFromString cannot read counts as 0, so numberofpages "many" prints as
// numberofpages=0, as the first fixed case expects.
qint32 integer(const QString& text)
{
    return numberFromString(text).value_or(0);
}

// The rows as the tree readers read them, one line per product and book.
QString fromTree(const QByteArray& answer)
{
    // Reading with the same limit the streaming reader gets, so the two sides refuse the same
    // answers.
    const XMLAnswer tree(answer, sizeLimit);
    // This is the same marker fromRows prints when read fails, so an answer that both readers
    // refuse compares equal.
    if (!tree.isReadable())
        return QStringLiteral("unreadable\n");
    QString out
        = QStringLiteral("root %1 %2 %3\n")
              .arg(shown(tree.attributeFromRoot("forcelogout")), shown(tree.attributeFromRoot("updateavailable")),
                  shown(tree.attributeFromRoot("mostrecentappversion")));
    // When the root forces a logout only the root line is printed, so the streaming reader must
    // bring no products for such an answer.
    if (tree.flagFromRoot("forcelogout"))
        return out;
    // Only direct product children of the root's products element are read; a product wrapped in
    // another element, such as the <group> of the third fixed case, makes no row.
    for (const XMLElement& product : tree.elementFromRoot("products").childElements("product")) {
        // Products whose type does not read as 1 make no line and their books are never looked at.
        if (integer(product.attribute("type")) != 1)
            continue;
        out += QStringLiteral("P%1 %2 %3 %4 %5\n")
                   .arg(integer(product.attribute("id")))
                   .arg(shown(product.attribute("title")), shown(product.attribute("author")),
                       shown(product.attribute("publisher")), shown(product.attribute("category")));
        // Books are taken only as direct children of the product, in document order, which
        // fromRows matches by sorting on objectID.
        for (const XMLElement& book : product.childElements("book")) {
            out += QStringLiteral("  B%1 degr=%2")
                       .arg(integer(book.attribute("id")))
                       .arg(shown(book.attribute("degr")));
            for (const char* name : bookTexts)
                out += QStringLiteral(" %1=%2").arg(QLatin1String(name), shown(book.lastChildElement(name).text()));
            for (const char* name : bookNumbers)
                out += QStringLiteral(" %1=%2")
                           .arg(QLatin1String(name))
                           .arg(integer(book.lastChildElement(name).text()));
            out += QLatin1Char('\n');
        }
    }
    return out;
}

QString fromRows(const SyncAnswerReader& reader, bool readable)
{
    if (!readable)
        return QStringLiteral("unreadable\n");
    // A root attribute that is absent gives a null value, which prints as "-" the way a missing
    // attribute does on the tree side.
    const auto& root = reader.rootAttributes();
    QString out = QStringLiteral("root %1 %2 %3\n")
                      .arg(shown(root.value("forcelogout")), shown(root.value("updateavailable")),
                          shown(root.value("mostrecentappversion")));
    // There is no type check here, so the reader itself must keep type-1 products only, in the
    // order the answer brings them.
    for (const Product* product : reader.products()) {
        out += QStringLiteral("P%1 %2 %3 %4 %5\n")
                   .arg(product->dbid())
                   .arg(shown(product->title()), shown(product->author()), shown(product->publisher()),
                       shown(product->category()));
        // The rows link books to their product in a set; the answer's order is the order they were made in.
        std::vector<Book*> books = product->books();
        // Sorting makes the line order independent of how the product's book set happens to be
        // ordered.
        std::sort(
            books.begin(), books.end(), [](const Book* a, const Book* b) { return a->objectID() < b->objectID(); });
        for (const Book* book : books) {
            out += QStringLiteral("  B%1 degr=%2").arg(book->dbid()).arg(shown(book->degr()));
            // These texts are in the order of bookTexts, so that index i names the right getter.
            const QString texts[] = { book->title(), book->author(), book->language(), book->isbn(),
                book->publishYear(), book->productIdentifier(), book->textDescription() };
            for (size_t i = 0; i < std::size(bookTexts); ++i)
                out += QStringLiteral(" %1=%2").arg(QLatin1String(bookTexts[i]), shown(texts[i]));
            // These numbers are in the order of bookNumbers.
            const qint32 numbers[] = { book->numberOfPages(), book->defaultPage(), book->latestElementSetVersion(),
                book->latestElementSetFilesize() };
            for (size_t i = 0; i < std::size(bookNumbers); ++i)
                out += QStringLiteral(" %1=%2").arg(QLatin1String(bookNumbers[i])).arg(numbers[i]);
            out += QLatin1Char('\n');
        }
    }
    return out;
}

// Random answers built from the pieces a reader can trip over.
class AnswerMaker
{
public:
    // A fixed seed gives the same sequence of answers on every run, so a failure repeats; the
    // failing answer is also printed by the assertion.
    explicit AnswerMaker(unsigned seed)
        : m_random(seed)
    {
    }

    QByteArray answer()
    {
        // The answer may start with nothing, an XML declaration, a comment or other leading bytes
        // before the root.
        QByteArray out = pick({ "", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", "\xef\xbb\xbf", "<!-- før -->" });
        // The x prefix is declared on the root, so prefixed names such as x:product are well
        // formed but are not the plain names that the readers look for.
        out += "<response xmlns:x=\"urn:x\"" + rootAttributes() + ">";
        // From one to three root children, each one a noise item about one time in four, otherwise
        // a products element, so some answers carry several products elements or none.
        for (int i = 0, n = 1 + below(3); i < n; ++i)
            out += chance(4) ? noise(1) : products();
        return out + "</response>";
    }

private:
    // Gives 0 to n-1; n must be positive. For example, below(3) yields 0, 1 or 2.
    int below(int n) { return int(m_random() % unsigned(n)); }
    // True about one time in oneIn.
    bool chance(int oneIn) { return below(oneIn) == 0; }
    QByteArray pick(std::initializer_list<const char*> choices)
    {
        // Each entry is equally likely, so an entry listed three times, as "product" is in
        // product(), is picked three times as often.
        return QByteArray(*(choices.begin() + below(int(choices.size()))));
    }

    // Each root attribute is optional. forcelogout also comes with a leading space or as a
    // character reference in single quotes, and x:forcelogout is a prefixed name, so the two
    // readers must agree on what counts as the flag.
    QByteArray rootAttributes()
    {
        QByteArray out;
        if (chance(2))
            out += " success=\"1\"";
        if (chance(8))
            out += " forcelogout=" + pick({ "\"1\"", "\"0\"", "\" 1\"", "'&#49;'" });
        if (chance(3))
            out += " updateavailable=" + pick({ "\"1\"", "\"true\"", "\"\"" });
        if (chance(3))
            out += " mostrecentappversion=\"" + attributeText() + "\"";
        if (chance(6))
            out += " x:forcelogout=\"1\"";
        return out;
    }

    QByteArray attributeText()
    {
        // Entity and character references, a literal tab and a literal line break (which XML
        // attribute normalisation reads as spaces), padding and the empty text.
        return pick({ "", "2.0.1", "Blåbær &amp; syltetøy", "a&#38;b", "&lt;b&gt;", "tab\there", "line\nbreak",
            " padded ", "&quot;q&quot; &apos;", "12", "x" });
    }

    QByteArray number()
    {
        // The values just inside and just outside the qint32 range, padded, signed, exponent,
        // reference, empty and non-numeric texts, so both number conversions meet the same edge
        // cases.
        return pick(
            { "7", "0", "-3", " 12 ", "2147483647", "2147483648", "-2147483649", "x", "", "+5", "1e3", "&#55;" });
    }

    QByteArray blank()
    {
        // Whitespace in every form, a reference to a space, and blank or empty CDATA sections;
        // about one time in twenty a run of 300 to 599 more spaces follows.
        return pick({ " ", "  ", "\n", "\r\n", "\r", "\t", "\n    ", " \r ", "&#32;", "<![CDATA[ ]]>", "<![CDATA[]]>" })
            + (chance(20) ? QByteArray(300 + below(300), ' ') : QByteArray());
    }

    QByteArray noise(int depth)
    {
        // Seven kinds of noise: cases 5 and 6 both fall to the default, so empty unknown elements
        // come up two times in seven.
        switch (below(7)) {
        case 0:
            return blank();
        case 1:
            // A comment holding markup must not be read as a title.
            return "<!--" + pick({ "", " merk ", "<title>x</title>" }) + "-->";
        case 2:
            return "<?note " + pick({ "", "data" }) + "?>";
        case 3:
            return pick({ "tekst", "å", "&amp;", "&#229;" });
        case 4:
            // Elements named title, book or product in places where they do not belong, which
            // neither reader may take for values, books or products; depth ends the nesting.
            if (depth > 0) {
                const QByteArray name = pick({ "extra", "x:extra", "title", "book", "product" });
                return "<" + name + ">" + content(depth - 1) + "</" + name + ">";
            }
            return "<empty/>";
        default:
            // x:products and Products differ from products only by a prefix or by case.
            return "<" + pick({ "unknown", "errormessage", "x:products", "Products" }) + "/>";
        }
    }

    // Element content: text of every kind, blank text around elements, comments, nested elements.
    QByteArray content(int depth)
    {
        QByteArray out;
        // Zero to four pieces, so empty content comes up too; cases 0 and 1 both give blank text,
        // two times in eight.
        for (int i = 0, n = below(5); i < n; ++i) {
            switch (below(8)) {
            case 0:
            case 1:
                out += blank();
                break;
            case 2:
                // Plain text with references and a literal ">", which XML text allows.
                out += pick({ "Tittel", "Første bok", "a &amp; b", "&#65;&#x42;", "&lt;i&gt;", "]]&gt;", "x > y" });
                break;
            case 3:
                // CDATA that holds markup is text, not elements.
                out += "<![CDATA[" + pick({ "<b>fet</b>", "z", " ", "" }) + "]]>";
                break;
            case 4:
                out += "<!-- c -->";
                break;
            case 5:
                out += "<?pi x?>";
                break;
            default:
                // Nested inline elements whose text belongs to the enclosing value, as "ABCD" in
                // the third fixed case shows; xml:space on them changes how blank text inside them
                // is handled.
                if (depth > 0) {
                    const QByteArray name = pick({ "i", "b", "x:i", "title", "span" });
                    const QByteArray space
                        = chance(4) ? pick({ " xml:space=\"preserve\"", " xml:space=\"default\"" }) : QByteArray();
                    out += "<" + name + space + ">" + content(depth - 1) + "</" + name + ">";
                } else {
                    // At depth 0 an empty element stands where a nested one would go, so the
                    // recursion ends.
                    out += "<br/>";
                }
                break;
            }
        }
        return out;
    }

    QByteArray products()
    {
        QByteArray out = "<products>";
        // One to four items, each about one time in four a noise item instead of a product.
        for (int i = 0, n = 1 + below(4); i < n; ++i)
            out += chance(4) ? noise(1) : product();
        return out + "</products>";
    }

    QByteArray product()
    {
        // "product" is picked three times in four and x:product otherwise; name drops the "<" so
        // the end tag matches.
        QByteArray out = "<" + pick({ "product", "product", "product", "x:product" });
        const QByteArray name = out.mid(1);
        // id is absent one time in six and type one time in eight; without type "1" the product
        // makes no row.
        if (!chance(6))
            out += " id=\"" + number() + "\"";
        if (!chance(8))
            out += " type=\"" + pick({ "1", "1", "1", "2", "0", " 1", "x" }) + "\"";
        for (const char* attribute : { "title", "author", "publisher", "category" }) {
            // Each of the four attributes is present half the time, and an absent one prints as
            // "-".
            if (chance(2))
                out += QByteArray(" ") + attribute + "=\"" + attributeText() + "\"";
        }
        // A prefixed title must not become the product's title.
        if (chance(8))
            out += " x:title=\"prefiks\"";
        out += ">";
        // Zero to three items, so some products have no books.
        for (int i = 0, n = below(4); i < n; ++i)
            out += chance(4) ? noise(1) : book();
        return out + "</" + name + ">";
    }

    QByteArray book()
    {
        QByteArray out = "<book";
        // The book id is absent one time in five and degr is present half the time.
        if (!chance(5))
            out += " id=\"" + number() + "\"";
        if (chance(2))
            out += " degr=\"" + attributeText() + "\"";
        // xml:space="preserve" on the book, one time in six, changes which blank text its values
        // keep.
        out += chance(6) ? " xml:space=\"preserve\">" : ">";
        // Up to nine children; about one in five is noise nested two deep.
        for (int i = 0, n = below(10); i < n; ++i) {
            if (chance(5)) {
                out += noise(2);
                continue;
            }
            const bool isNumber = chance(3);
            // Names are drawn with repetition, so repeated value elements, and with them the
            // last-one-wins rule, come up often.
            const QByteArray name = isNumber ? QByteArray(bookNumbers[below(int(std::size(bookNumbers)))])
                                             : QByteArray(bookTexts[below(int(std::size(bookTexts)))]);
            // An empty element, one time in six, reads as the empty text, not as a missing value.
            if (chance(6)) {
                out += "<" + name + "/>";
                continue;
            }
            // A number element gets number text half the time; otherwise it gets the same mixed
            // content as the text elements.
            out += "<" + name + ">" + (isNumber && chance(2) ? number() : content(2)) + "</" + name + ">";
        }
        return out + "</book>";
    }

    std::mt19937 m_random;
};

class SyncAnswerReaderTest : public ::testing::Test
{
protected:
    // The store lives in the temporary home; the error is not looked at, since each test asserts
    // the context first.
    SyncAnswerReaderTest()
    {
        platform::Error error;
        context = platform::ObjectContext::open(home.storeFile(), LOMacAppModel(), &error);
    }

    // Reads the answer and describes the rows, then takes them back so that the next answer starts clean.
    QString read(const QByteArray& answer)
    {
        // The reader inserts its products and books into the fixture's context.
        SyncAnswerReader reader(context.get());
        const bool readable = reader.read(XMLAnswerBuffer(answer), sizeLimit);
        const QString rows = fromRows(reader, readable);
        // This runs even for an unreadable answer, when there are no products to take back.
        takeBack(reader);
        return rows;
    }

    // Every product the reader made and each of its books are discarded as inserted objects, so
    // the context is left with no changes.
    void takeBack(const SyncAnswerReader& reader)
    {
        std::vector<platform::ManagedObject*> made;
        for (Product* product : reader.products()) {
            made.push_back(product);
            for (Book* book : product->books())
                made.push_back(book);
        }
        context->discardInsertedObjects(made);
    }

    TempHome home;
    std::unique_ptr<platform::ObjectContext> context;
};

TEST_F(SyncAnswerReaderTest, ReadsWhatTheTreeReadersReadFromRandomAnswers)
{
    ASSERT_TRUE(context);
    AnswerMaker maker(20240611);
    int readable = 0;
    int withBooks = 0;
    // On the first mismatch, ASSERT_EQ stops the loop and prints the answer.
    for (int i = 0; i < 6000; ++i) {
        const QByteArray answer = maker.answer();
        const QString expected = fromTree(answer);
        ASSERT_EQ(read(answer).toStdString(), expected.toStdString()) << answer.toStdString();
        // These counts are taken from the tree side's rows.
        readable += expected != QLatin1String("unreadable\n");
        withBooks += expected.contains(QLatin1String("  B"));
    }
    // The answers must mostly be readable and bring books, or the comparison shows little.
    EXPECT_GT(readable, 5000);
    EXPECT_GT(withBooks, 1500);
    // Each read was taken back, so 6000 answers leave nothing in the context.
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(SyncAnswerReaderTest, CasesAStreamingReaderCanGetWrong)
{
    ASSERT_TRUE(context);
    // Each case gives the products body and the product and book lines that both readers must give
    // for it.
    const struct {
        const char* name;
        const char* products;
        const char* rows;
    } cases[] = {
        { "a later value element replaces an earlier one, a later non-number gives 0",
            R"(<product id="1" type="1"><book id="2"><title>first</title><numberofpages>5</numberofpages>
            <title>second</title><numberofpages>many</numberofpages></book></product>)",
            R"(P1 - - - -
  B2 degr=- title="second" author=- language=- isbn=- publishyear=- productidentifier=- textdescription=- numberofpages=0 defaultpage=0 latestelementsetversion=0 latestelementsetfilesize=0
)" },
        { "values in reverse order, books before unknown elements and after them",
            R"(<product type="1" id="3"><note/><book degr="vgs" id="4"><latestelementsetfilesize>9</latestelementsetfilesize>
            <textdescription>d</textdescription><language>nn</language><title>t</title></book><note/>
            <book id="5"/></product>)",
            R"(P3 - - - -
  B4 degr="vgs" title="t" author=- language="nn" isbn=- publishyear=- productidentifier=- textdescription="d" numberofpages=0 defaultpage=0 latestelementsetversion=0 latestelementsetfilesize=9
  B5 degr=- title=- author=- language=- isbn=- publishyear=- productidentifier=- textdescription=- numberofpages=0 defaultpage=0 latestelementsetversion=0 latestelementsetfilesize=0
)" },
        { "values inside unknown elements are not the book's; nested text is the value's",
            R"(<product id="6" type="1"><book id="7"><extra><title>not this</title></extra>
            <author>A<b>B<i>C</i></b>D</author></book><extra><book id="8"/></extra></product>
            <group><product id="9" type="1"/></group><book id="10"/>)",
            R"(P6 - - - -
  B7 degr=- title=- author="ABCD" language=- isbn=- publishyear=- productidentifier=- textdescription=- numberofpages=0 defaultpage=0 latestelementsetversion=0 latestelementsetfilesize=0
)" },
        { "a product of another type keeps its books out; an empty element is the empty text",
            R"(<product id="11" type="2"><book id="12"><title>no</title></book></product>
            <product id="13" type="1" title=""><book id="14"><title/><isbn></isbn></book></product>)",
            R"(P13 "" - - -
  B14 degr=- title="" author=- language=- isbn="" publishyear=- productidentifier=- textdescription=- numberofpages=0 defaultpage=0 latestelementsetversion=0 latestelementsetfilesize=0
)" },
        { "blank text next to elements goes, blank text alone or kept by xml:space stays",
            "<product id=\"15\" type=\"1\"><book id=\"16\"><title> <b>x</b> </title><author>  </author>"
            "<language> <![CDATA[y]]></language><isbn>&#32;<b>z</b></isbn>"
            "<publishyear xml:space=\"preserve\"> <b>w</b> </publishyear></book></product>",
            R"(P15 - - - -
  B16 degr=- title="x" author="  " language="y" isbn=" z" publishyear=" w " productidentifier=- textdescription=- numberofpages=0 defaultpage=0 latestelementsetversion=0 latestelementsetfilesize=0
)" },
    };
    // Both readers are held to the same expected text, so each case also checks the tree readers.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The root has no attributes, so the root line is "root - - -".
        const QByteArray answer = QByteArray("<response><products>") + c.products + "</products></response>";
        const QString expected = QStringLiteral("root - - -\n") + QString::fromUtf8(c.rows);
        EXPECT_EQ(fromTree(answer).toStdString(), expected.toStdString());
        EXPECT_EQ(read(answer).toStdString(), expected.toStdString());
    }
}

TEST_F(SyncAnswerReaderTest, AnAnswerUpToTheLimitsIsReadAndOneRowMoreIsRefusedWhole)
{
    ASSERT_TRUE(context);
    // The result is count copies of one type-1 product with id 1 holding inside.
    const auto products = [](qsizetype count, const QByteArray& inside) {
        return "<response><products>"
            + QByteArray(R"(<product id="1" type="1">)" + inside + "</product>").repeated(count)
            + "</products></response>";
    };
    // The third case puts this product in front of the full count: it has a book but is of type 2,
    // so the answer is still read whole.
    const QByteArray otherType = R"(<product id="2" type="2"><book/></product>)";
    const struct {
        const char* name;
        QByteArray answer;
        bool readable;
        size_t products;
    } cases[] = {
        { "as many products as an answer may bring", products(SyncAnswerReader::maximumProductCount, {}), true,
            size_t(SyncAnswerReader::maximumProductCount) },
        { "one product more", products(SyncAnswerReader::maximumProductCount + 1, {}), false, 0 },
        { "products of another type make no row and count for nothing",
            products(SyncAnswerReader::maximumProductCount, {}).replace("<products>", "<products>" + otherType), true,
            size_t(SyncAnswerReader::maximumProductCount) },
        { "as many books as an answer may bring",
            products(1, QByteArray("<book/>").repeated(SyncAnswerReader::maximumBookCount)), true, 1 },
        { "one book more", products(1, QByteArray("<book/>").repeated(SyncAnswerReader::maximumBookCount + 1)), false,
            0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with a fresh reader.
        SyncAnswerReader reader(context.get());
        EXPECT_EQ(reader.read(XMLAnswerBuffer(c.answer), sizeLimit), c.readable);
        // A refused answer must leave the reader with no products, not with the ones read before
        // the limit was passed.
        EXPECT_EQ(reader.products().size(), c.products);
        if (!c.readable) {
            EXPECT_FALSE(context->hasChanges());
            // Nothing from the refused answer may stay in the context, and no book may have been
            // stored.
            EXPECT_TRUE(context->fetch(Book::entityName).empty());
        }
        takeBack(reader);
    }
}

TEST_F(SyncAnswerReaderTest, AnAnswerCutOffAnywhereLeavesNothingBehind)
{
    ASSERT_TRUE(context);
    // Twenty products with one book each; every cut below falls somewhere inside this answer.
    QByteArray answer = R"(<?xml version="1.0" encoding="UTF-8"?><response success="1"><products>)";
    for (int p = 1; p <= 20; ++p)
        answer += QStringLiteral(R"(<product id="%1" type="1" title="Bok %1"><book id="%1"><title>Første</title>)"
                                 R"(<numberofpages>10</numberofpages></book></product>)")
                      .arg(p)
                      .toUtf8();
    answer += "</products></response>";
    // Cuts every 7 bytes, starting from the empty input; since cut stays below the size, the whole
    // answer is never among them and each prefix must be refused.
    for (qsizetype cut = 0; cut < answer.size(); cut += 7) {
        SCOPED_TRACE(cut);
        SyncAnswerReader reader(context.get());
        EXPECT_FALSE(reader.read(XMLAnswerBuffer(QByteArrayView(answer).first(cut)), sizeLimit));
        EXPECT_TRUE(reader.products().empty());
        // Root attributes read before the cut must be dropped as well.
        EXPECT_TRUE(reader.rootAttributes().isEmpty());
        // ASSERT stops at the first cut that leaves anything behind, so one leak does not cascade
        // into later cuts.
        ASSERT_FALSE(context->hasChanges());
        ASSERT_TRUE(context->fetch(Product::entityName).empty());
        ASSERT_TRUE(context->fetch(Book::entityName).empty());
    }
    // The whole answer, read after all the failed prefixes, gives its 20 product lines, each after
    // a newline.
    EXPECT_EQ(read(answer).count(QLatin1String("\nP")), 20);
}

} // namespace
