#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

// One element of an XMLAnswer, or none. It is valid only as long as its answer lives.
class XMLElement
{
public:
    XMLElement() = default;

    bool isNull() const { return m_node == nullptr; }
    explicit operator bool() const { return m_node != nullptr; }

    // The qualified name, with its prefix where it has one.
    QString name() const;
    // The last direct child element with exactly this name; none when there is none.
    XMLElement lastChildElement(const QString& name) const;
    // The direct child elements with this name, in document order.
    std::vector<XMLElement> childElements(const QString& name) const;
    // The value of the attribute with exactly this name; a null string when it is absent.
    QString attribute(const QString& name) const;
    // All the text inside the element, that of nested elements included, in document order; a null
    // string for no element.
    QString text() const;

private:
    friend class XMLAnswer;
    explicit XMLElement(_xmlNode* node)
        : m_node(node)
    {
    }

    _xmlNode* m_node = nullptr;
};

// A parsed XML answer of the service, read as XMLAnswerParser reads every answer. Bytes that are not
// UTF-8, not well-formed XML, larger than the size limit (maximumSize unless the request allows more) or
// carrying a document type declaration give an unreadable answer, which reads as one without attributes
// and without child elements. Names are compared as UTF-8 bytes in place, and texts are read straight
// from the tree.
class XMLAnswer
{
public:
    static constexpr qsizetype maximumSize = 16 * 1024 * 1024;

    explicit XMLAnswer(const QByteArray& bytes, qsizetype sizeLimit = maximumSize);
    ~XMLAnswer();
    XMLAnswer(const XMLAnswer&) = delete;
    XMLAnswer& operator=(const XMLAnswer&) = delete;

    bool isReadable() const { return m_document != nullptr; }
    // The root element, whatever its name; none for an unreadable answer.
    XMLElement root() const;
    // The last direct child element of the root with exactly this name.
    XMLElement elementFromRoot(const QString& name) const { return root().lastChildElement(name); }
    QString attributeFromRoot(const QString& name) const { return root().attribute(name); }
    // True only when the root's attribute exists and equals "1" exactly.
    bool flagFromRoot(const QString& name) const;

private:
    _xmlDoc* m_document = nullptr;
};
