#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <vector>

struct _xmlNode;
class Book;
class XMLAnswerBuffer;
class Product;

namespace platform
{
class ManagedObject;
class ObjectContext;
}

// Reads the library answer in one pass, without a document tree, straight into new Product and Book
// rows, by the same rules as the tree readers: of the root's `products` children the last counts; of
// its `product` children those of type 1 make a product with their `book` children; of a book's value
// elements the last of each name counts, with all the text inside it; an absent text stays without a
// value and an empty one is the empty text; numbers are 32-bit (0 when absent or not a number). Blank
// text is judged as the tree readers' parser judges it, from the kinds of nodes around it, which the
// reader keeps for the elements inside a value.
//
// An answer that is unreadable (see XMLAnswerParser), that is cut off, or that would make more rows
// than the limits below is refused whole: the rows made on the way are taken back and nothing is left
// in the context. So is the memory a reading takes bounded: the answer's bytes, read where they are,
// the rows it may make, and the current value's text.
class SyncAnswerReader
{
public:
    // Four times the largest libraries seen (50,000 products with three editions each).
    static constexpr qsizetype maximumProductCount = 200000;
    static constexpr qsizetype maximumBookCount = 600000;

    // Rows go into `context`; without one, or when the answer demands a sign-out, only the root is
    // read, and the rest checked.
    explicit SyncAnswerReader(platform::ObjectContext* context);
    ~SyncAnswerReader();
    SyncAnswerReader(const SyncAnswerReader&) = delete;
    SyncAnswerReader& operator=(const SyncAnswerReader&) = delete;

    // True when the answer is readable.
    bool read(XMLAnswerBuffer&& answer, qsizetype sizeLimit);
    // The root's attributes by name, with the prefix where one is written; none for an unreadable answer.
    const QHash<QString, QString>& rootAttributes() const { return m_rootAttributes; }
    // The products of type 1, in the answer's order, as rows that nobody owns yet.
    const std::vector<Product*>& products() const { return m_products; }

private:
    enum class Role : quint8 { Root, Products, Product, Book, Value, InsideValue, Other };

    static void startElement(void* context, const unsigned char* name, const unsigned char* prefix,
        const unsigned char* uri, int namespaceCount, const unsigned char** namespaces, int attributeCount,
        int defaultedCount, const unsigned char** attributes);
    static void endElement(
        void* context, const unsigned char* name, const unsigned char* prefix, const unsigned char* uri);
    static void characters(void* context, const unsigned char* text, int length);
    static void comment(void* context, const unsigned char* text);
    static void instruction(void* context, const unsigned char* target, const unsigned char* data);

    Role roleOf(void* context, const unsigned char* name, const unsigned char* prefix, int attributeCount,
        const unsigned char** attributes);
    void readRoot(int attributeCount, const unsigned char** attributes);
    bool startProduct(void* context, int attributeCount, const unsigned char** attributes);
    void startBook(void* context, int attributeCount, const unsigned char** attributes);
    void finishValue();
    // The kinds of the first and last child of the element inside a value that is open, as the parser
    // looks at them to judge blank text.
    void enterValueElement(void* context);
    void leaveValueElement(void* context);
    void noteChild(bool isText);
    void takeBack();

    platform::ObjectContext* m_context;
    bool m_makesRows = false;
    std::vector<Role> m_roles;
    std::vector<_xmlNode> m_valueElements;
    // The text of the value being read, and the value it is for.
    QByteArray m_text;
    int m_value = -1;
    Product* m_product = nullptr;
    Book* m_book = nullptr;
    std::vector<Product*> m_products;
    // Every row made, for taking them back.
    std::vector<platform::ManagedObject*> m_made;
    qsizetype m_productCount = 0;
    qsizetype m_bookCount = 0;
    QHash<QString, QString> m_rootAttributes;
};
