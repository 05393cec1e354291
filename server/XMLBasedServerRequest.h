#pragma once

#include "server/ServerRequest.h"
#include "server/XMLAnswer.h"

#include <memory>

// A request whose answer is an XML document of values: parsed on the first read and kept. Every reader
// requires the Finished status and throws InvalidStateException("Status must be Finished") otherwise.
// An answer that cannot be parsed reads as empty: every flag false, every element, attribute and text
// absent.
class XMLBasedServerRequest : public ServerRequest
{
public:
    using ServerRequest::ServerRequest;

    // The answers of a few values are a few hundred bytes, and their tree costs some 35 times the text: they
    // are held to far less than the other transfers.
    static constexpr qint64 maximumXMLAnswerSize = 1024 * 1024;

    void ensureXMLHasBeenParsed();
    // The parsed answer; null until a reader has run, and null for good when the answer is unreadable.
    const XMLAnswer* xmlDocument() const { return m_xmlDocument.get(); }

    XMLElement XMLElementFromRoot(const QString& name);
    // A null string when the attribute is absent. The flags below read through it.
    virtual QString XMLAttributeFromRoot(const QString& name);
    bool XMLSuccessValueIsTrue();
    bool XMLForceLogoutValueIsTrue();
    bool XMLDiagnosticReportValueIsTrue();
    // The whole text of the last root child `errormessage`: the service's message on a refusal.
    QString XMLErrorMessage();

protected:
    qint64 answerSizeLimit() const override { return maximumXMLAnswerSize; }
    // The text of the last child `child` of the last root child `parent`.
    QString textOfChildOfElementFromRoot(const QString& parent, const QString& child);

private:
    bool flagFromRoot(const QString& name);

    bool m_parsed = false;
    std::unique_ptr<XMLAnswer> m_xmlDocument;
};
