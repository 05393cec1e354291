#include "server/XMLAnswer.h"

#include "server/XMLAnswerParser.h"

#include <libxml/tree.h>

namespace
{

QString fromXmlText(const xmlChar* text)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(text));
}

// Whether a name, with the prefix of its namespace where it has one, is spelt `name` (UTF-8), compared
// in place.
bool isNamed(const xmlChar* local, const xmlNs* ns, QByteArrayView name)
{
    const QByteArrayView localName(reinterpret_cast<const char*>(local));
    if (!ns || !ns->prefix)
        return localName == name;
    const QByteArrayView prefix(reinterpret_cast<const char*>(ns->prefix));
    return name.size() == prefix.size() + 1 + localName.size() && name.startsWith(prefix)
        && name.at(prefix.size()) == ':' && name.endsWith(localName);
}

// The text of text nodes and of everything below elements, in document order, as xmlNodeGetContent
// gives it; an answer without a document type holds no entity references.
void appendContent(const xmlNode* node, QByteArray* content)
{
    for (; node; node = node->next) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE)
            content->append(reinterpret_cast<const char*>(node->content));
        else if (node->type == XML_ELEMENT_NODE)
            appendContent(node->children, content);
    }
}

// The text of a node list: read in place when it is one text node, as it nearly always is.
QString contentOf(const xmlNode* children)
{
    if (!children)
        return QStringLiteral("");
    if (!children->next && children->type == XML_TEXT_NODE)
        return children->content && *children->content ? fromXmlText(children->content) : QStringLiteral("");
    QByteArray content;
    appendContent(children, &content);
    return content.isEmpty() ? QStringLiteral("") : QString::fromUtf8(content);
}

} // namespace

XMLAnswer::XMLAnswer(const QByteArray& bytes, qsizetype sizeLimit)
    : m_document(XMLAnswerParser::parseTree(bytes, sizeLimit))
{
}

XMLAnswer::~XMLAnswer()
{
    if (m_document)
        xmlFreeDoc(m_document);
}

XMLElement XMLAnswer::root() const
{
    return XMLElement(m_document ? xmlDocGetRootElement(m_document) : nullptr);
}

bool XMLAnswer::flagFromRoot(const QString& name) const
{
    return attributeFromRoot(name) == QLatin1String("1");
}

QString XMLElement::name() const
{
    if (!m_node)
        return QString();
    const QString local = fromXmlText(m_node->name);
    if (m_node->ns && m_node->ns->prefix)
        return fromXmlText(m_node->ns->prefix) + QLatin1Char(':') + local;
    return local;
}

XMLElement XMLElement::lastChildElement(const QString& name) const
{
    if (!m_node)
        return XMLElement();
    const QByteArray utf8 = name.toUtf8();
    for (xmlNode* child = m_node->last; child; child = child->prev)
        if (child->type == XML_ELEMENT_NODE && isNamed(child->name, child->ns, utf8))
            return XMLElement(child);
    return XMLElement();
}

std::vector<XMLElement> XMLElement::childElements(const QString& name) const
{
    std::vector<XMLElement> found;
    if (!m_node)
        return found;
    const QByteArray utf8 = name.toUtf8();
    for (xmlNode* child = m_node->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && isNamed(child->name, child->ns, utf8))
            found.push_back(XMLElement(child));
    return found;
}

QString XMLElement::attribute(const QString& name) const
{
    if (!m_node)
        return QString();
    const QByteArray utf8 = name.toUtf8();
    for (xmlAttr* attribute = m_node->properties; attribute; attribute = attribute->next) {
        if (isNamed(attribute->name, attribute->ns, utf8))
            return contentOf(attribute->children);
    }
    return QString();
}

QString XMLElement::text() const
{
    return m_node ? contentOf(m_node->children) : QString();
}
