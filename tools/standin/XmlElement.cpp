/*
 * Builds an element tree through calls that return *this so they chain; document() then writes it
 * recursively with two spaces of indent per level. Attribute values and text go through
 * Markup::escape, while element and attribute names go out as given.
 */
#include "tools/standin/XmlElement.h"

#include "tools/standin/Markup.h"

namespace standin
{

XmlElement::XmlElement(QString name)
    : m_name(std::move(name))
{
}

XmlElement& XmlElement::attribute(const QString& name, const QString& value)
{
    m_attributes.emplace_back(name, value);
    return *this;
}

XmlElement& XmlElement::text(const QString& text)
{
    m_text = text;
    return *this;
}

// Takes the element by value and moves it in, so a caller that moves a finished element avoids a
// copy.
XmlElement& XmlElement::child(XmlElement element)
{
    m_children.push_back(std::move(element));
    return *this;
}

XmlElement& XmlElement::child(const QString& name, const QString& text)
{
    // text() returns a reference to the temporary, and child() copies from it into the list.
    return child(XmlElement(name).text(text));
}

QByteArray XmlElement::document() const
{
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    write(out, 0);
    out += u'\n';
    // Encoded as UTF-8 to match the declaration written at the top.
    return out.toUtf8();
}

void XmlElement::write(QString& out, int depth) const
{
    const QString indent(depth * 2, u' ');
    out += indent + u'<' + m_name;
    for (const auto& [name, value] : m_attributes)
        out += u' ' + name + QStringLiteral("=\"") + Markup::escape(value) + u'"';
    // With no children and no text the element closes itself. Text is written right after the
    // opening tag, before the first child's line.
    if (m_children.empty() && m_text.isEmpty()) {
        out += QStringLiteral("/>");
        return;
    }
    out += u'>' + Markup::escape(m_text);
    if (!m_children.empty()) {
        for (const XmlElement& element : m_children) {
            out += u'\n';
            element.write(out, depth + 1);
        }
        // Only an element with children gets its closing tag on a line of its own, indented like
        // its opening tag.
        out += u'\n' + indent;
    }
    out += QStringLiteral("</") + m_name + u'>';
}

} // namespace standin
