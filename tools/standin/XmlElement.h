#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace standin
{

// A small element tree that the stand-in writes its XML answers with; names are the stand-in's own,
// every attribute value and text is escaped.
class XmlElement
{
public:
    explicit XmlElement(QString name);

    XmlElement& attribute(const QString& name, const QString& value);
    XmlElement& text(const QString& text);
    XmlElement& child(XmlElement element);
    // A child element holding only text.
    XmlElement& child(const QString& name, const QString& text);

    // The element as a UTF-8 document with an XML declaration.
    QByteArray document() const;

private:
    void write(QString& out, int depth) const;

    QString m_name;
    std::vector<std::pair<QString, QString>> m_attributes;
    QString m_text;
    std::vector<XmlElement> m_children;
};

} // namespace standin
