/*
 * Declares the Book entity: typed getters and setters that read through entity_values and write
 * through the ManagedObject setters, each keyed by an Attribute enum value, plus the link to a
 * parent Product. pageNumberToOpen falls back to defaultPage and writes that value back, and
 * fillWithEmptyStrings blanks all eight string attributes.
 */
#pragma once

#include "model/EntityDescriptionWithEmptyStrings.h"
#include "model/EntityValues.h"

class Product;

// One language edition of a product.
class Book : public platform::ManagedObject, public EntityDescriptionWithEmptyStrings {
public:
    // These values are passed to every accessor and follow the order of the attributes in
    // Book::entityDescription; a new attribute goes at the same position in both.
    enum Attribute { DbidAttribute, LanguageAttribute, LastUsedAttribute, CurrentPageAttribute, DefaultPageAttribute,
                     DownloadedAttribute, LatestElementSetVersionAttribute, LatestElementSetFilesizeAttribute,
                     NumberOfPagesAttribute, TitleAttribute, AuthorAttribute, IsbnAttribute,
                     ProductIdentifierAttribute, PublishYearAttribute, TextDescriptionAttribute, DegrAttribute };
    // Matches the single relationship in the description, which targets Product::entityName.
    enum Relationship { ParentProductRelationship };
    static const QString entityName;
    static platform::EntityDescription entityDescription();

    // Annotation::insertAnnotationOfType copies this value into an annotation's parentBookID.
    qint32 dbid() const { return entity_values::int32(*this, DbidAttribute); }
    void setDbid(qint32 v) { setInt32Value(DbidAttribute, v); }
    QString language() const { return entity_values::string(*this, LanguageAttribute); }
    void setLanguage(const QString& v) { entity_values::setString(*this, LanguageAttribute, v); }
    qint32 lastUsed() const { return entity_values::int32(*this, LastUsedAttribute); }
    void setLastUsed(qint32 v) { setInt32Value(LastUsedAttribute, v); }
    // pageNumberToOpen treats values below 1 as unset and replaces them with defaultPage.
    qint32 currentPage() const { return entity_values::int32(*this, CurrentPageAttribute); }
    void setCurrentPage(qint32 v) { setInt32Value(CurrentPageAttribute, v); }
    qint32 defaultPage() const { return entity_values::int32(*this, DefaultPageAttribute); }
    void setDefaultPage(qint32 v) { setInt32Value(DefaultPageAttribute, v); }
    bool downloaded() const { return entity_values::flag(*this, DownloadedAttribute); }
    void setDownloaded(bool v) { setBoolValue(DownloadedAttribute, v); }
    qint32 latestElementSetVersion() const { return entity_values::int32(*this, LatestElementSetVersionAttribute); }
    void setLatestElementSetVersion(qint32 v) { setInt32Value(LatestElementSetVersionAttribute, v); }
    qint32 latestElementSetFilesize() const { return entity_values::int32(*this, LatestElementSetFilesizeAttribute); }
    void setLatestElementSetFilesize(qint32 v) { setInt32Value(LatestElementSetFilesizeAttribute, v); }
    qint32 numberOfPages() const { return entity_values::int32(*this, NumberOfPagesAttribute); }
    void setNumberOfPages(qint32 v) { setInt32Value(NumberOfPagesAttribute, v); }
    QString title() const { return entity_values::string(*this, TitleAttribute); }
    void setTitle(const QString& v) { entity_values::setString(*this, TitleAttribute, v); }
    QString author() const { return entity_values::string(*this, AuthorAttribute); }
    void setAuthor(const QString& v) { entity_values::setString(*this, AuthorAttribute, v); }
    QString isbn() const { return entity_values::string(*this, IsbnAttribute); }
    void setIsbn(const QString& v) { entity_values::setString(*this, IsbnAttribute, v); }
    QString productIdentifier() const { return entity_values::string(*this, ProductIdentifierAttribute); }
    void setProductIdentifier(const QString& v) { entity_values::setString(*this, ProductIdentifierAttribute, v); }
    QString publishYear() const { return entity_values::string(*this, PublishYearAttribute); }
    void setPublishYear(const QString& v) { entity_values::setString(*this, PublishYearAttribute, v); }
    QString textDescription() const { return entity_values::string(*this, TextDescriptionAttribute); }
    void setTextDescription(const QString& v) { entity_values::setString(*this, TextDescriptionAttribute, v); }
    QString degr() const { return entity_values::string(*this, DegrAttribute); }
    void setDegr(const QString& v) { entity_values::setString(*this, DegrAttribute, v); }

    // Reads the to-one link and casts it to Product.
    Product* parentProduct() const;
    void setParentProduct(Product* product);

    // BookLogic
    qint32 pageNumberToOpen();
    // Sets every String attribute to an empty string; see the list in Book.cpp.
    void fillWithEmptyStrings() override;
};
