/*
 * Parses the answer once, on the first reader's call and within this request's size limit, and
 * keeps the tree only when it is readable; every reader goes through ensureXMLHasBeenParsed, and
 * the flags compare a root attribute with "1".
 */
#include "server/XMLBasedServerRequest.h"

void XMLBasedServerRequest::ensureXMLHasBeenParsed()
{
    // Reading the answer checks the status even when it has been parsed already.
    const QByteArray answer = responseData();
    if (m_parsed)
        return;
    m_parsed = true;
    auto parsed = std::make_unique<XMLAnswer>(answer, answerSizeLimit());
    // An unreadable answer leaves the document null, and m_parsed keeps it from being parsed
    // again.
    if (parsed->isReadable())
        m_xmlDocument = std::move(parsed);
}

XMLElement XMLBasedServerRequest::XMLElementFromRoot(const QString& name)
{
    ensureXMLHasBeenParsed();
    return m_xmlDocument ? m_xmlDocument->elementFromRoot(name) : XMLElement();
}

QString XMLBasedServerRequest::XMLAttributeFromRoot(const QString& name)
{
    ensureXMLHasBeenParsed();
    return m_xmlDocument ? m_xmlDocument->attributeFromRoot(name) : QString();
}

bool XMLBasedServerRequest::XMLSuccessValueIsTrue()
{
    return flagFromRoot(QStringLiteral("success"));
}

bool XMLBasedServerRequest::XMLForceLogoutValueIsTrue()
{
    return flagFromRoot(QStringLiteral("forcelogout"));
}

bool XMLBasedServerRequest::XMLDiagnosticReportValueIsTrue()
{
    return flagFromRoot(QStringLiteral("diagnosticreport"));
}

QString XMLBasedServerRequest::XMLErrorMessage()
{
    return XMLElementFromRoot(QStringLiteral("errormessage")).text();
}

QString XMLBasedServerRequest::textOfChildOfElementFromRoot(const QString& parent, const QString& child)
{
    // A missing parent gives a null element, whose child and text are null too.
    return XMLElementFromRoot(parent).lastChildElement(child).text();
}

bool XMLBasedServerRequest::flagFromRoot(const QString& name)
{
    // "true", " 1" and an absent attribute all read false.
    return XMLAttributeFromRoot(name) == QLatin1String("1");
}
