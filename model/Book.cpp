/*
 * Describes the Book entity's stored attributes and its to-one link to a Product, and picks the
 * page a reader opens at. The description lists its sixteen attributes in the order of the
 * Attribute enum in Book.h, and the string reset covers every String attribute.
 */
#include "model/Book.h"

#include "model/Product.h"

using platform::AttributeType;

const QString Book::entityName = QStringLiteral("Book");

platform::EntityDescription Book::entityDescription()
{
    // Positions must match the Attribute enum; the one relationship matches
    // ParentProductRelationship.
    return {entityName,
            {{"dbid", AttributeType::Int32},
             {"language", AttributeType::String},
             {"lastUsed", AttributeType::Int32},
             {"currentPage", AttributeType::Int32},
             {"defaultPage", AttributeType::Int32},
             {"downloaded", AttributeType::Bool},
             {"latestElementSetVersion", AttributeType::Int32},
             {"latestElementSetFilesize", AttributeType::Int32},
             {"numberOfPages", AttributeType::Int32},
             {"title", AttributeType::String},
             {"author", AttributeType::String},
             {"isbn", AttributeType::String},
             {"productIdentifier", AttributeType::String},
             {"publishYear", AttributeType::String},
             {"textDescription", AttributeType::String},
             {"degr", AttributeType::String}},
            {{"parentProduct", Product::entityName, "books", false}},
            [] { return std::make_unique<Book>(); }};
}

Product* Book::parentProduct() const
{
    return static_cast<Product*>(toOne(ParentProductRelationship));
}

void Book::setParentProduct(Product* product)
{
    setToOne(ParentProductRelationship, product);
}

qint32 Book::pageNumberToOpen()
{
    // A page below 1 counts as unset: with currentPage 0 and defaultPage 3, the call stores 3 and
    // returns 3. A defaultPage below 1 is returned as it is.
    if (currentPage() < 1)
        setCurrentPage(defaultPage());
    return currentPage();
}

void Book::fillWithEmptyStrings()
{
    // These eight are all the String attributes of the description.
    for (int attribute : {AuthorAttribute, DegrAttribute, IsbnAttribute, LanguageAttribute, ProductIdentifierAttribute,
                          PublishYearAttribute, TextDescriptionAttribute, TitleAttribute})
        entity_values::setString(*this, attribute, QStringLiteral(""));
}
