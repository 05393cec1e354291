/*
 * Tests XMLAnswer: which element and text a name yields from the root, and how flags are read. Any
 * answer it cannot read in full reads as empty through every accessor: malformed, too large,
 * wrongly encoded, with a document type, or with an undeclared entity.
 */
#include "server/XMLAnswer.h"

#include <gtest/gtest.h>

namespace
{

// Wraps a C string so each case can be written as a literal.
XMLAnswer parse(const char* text)
{
    return XMLAnswer(QByteArray(text));
}

} // namespace

TEST(XMLAnswer, ValuesAreTheLastElementOfANameAndItsWholeText)
{
    const XMLAnswer answer(
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<anything success=\"1\">\n"
                   "  <errormessage>first</errormessage>\n"
                   "  <errormessage>Feil &amp; mangel: <b>fet</b> &#229;<![CDATA[ <rå> ]]></errormessage>\n"
                   "  <user id=\"7\"><email>a@x</email><email>b@x</email></user>\n"
                   "  <user id=\"8\"><email>c@x</email><email>d@x</email></user>\n"
                   "  <Url>case counts</Url>\n"
                   "  <empty/>\n"
                   "</anything>"));
    ASSERT_TRUE(answer.isReadable());
    EXPECT_EQ(answer.root().name(), QString("anything"));
    // The last errormessage wins. Its text joins nested element text, entity and character
    // references, and CDATA with the CDATA spaces kept.
    EXPECT_EQ(answer.elementFromRoot("errormessage").text(), QString("Feil & mangel: fet å <rå> "));
    EXPECT_EQ(answer.elementFromRoot("user").attribute("id"), QString("8"));
    EXPECT_EQ(answer.elementFromRoot("user").lastChildElement("email").text(), QString("d@x"));
    EXPECT_EQ(answer.elementFromRoot("user").childElements("email").size(), 2u);
    // Names match case-sensitively, so "url" does not find the Url element.
    EXPECT_TRUE(answer.elementFromRoot("url").isNull());
    EXPECT_TRUE(answer.elementFromRoot("url").text().isNull());
    EXPECT_TRUE(answer.elementFromRoot("email").isNull()) << "only direct children of the root count";
    // An empty element gives an empty text, which is distinct from the null text of a missing
    // element.
    EXPECT_EQ(answer.elementFromRoot("empty").text(), QString(""));
    EXPECT_FALSE(answer.elementFromRoot("empty").text().isNull());
    EXPECT_TRUE(answer.elementFromRoot("user").attribute("name").isNull());
}

TEST(XMLAnswer, AFlagIsTrueOnlyForExactly1)
{
    const std::vector<std::pair<const char*, bool>> cases {
        { "<r success=\"1\"/>", true },
        { "<r success=\"true\"/>", false },
        { "<r success=\"01\"/>", false },
        { "<r success=\" 1\"/>", false },
        { "<r success=\"1 \"/>", false },
        { "<r success=\"\"/>", false },
        { "<r/>", false },
        { "<r Success=\"1\"/>", false },
        { "<r success='&#49;'/>", true },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parse(text).flagFromRoot("success"), expected) << text;
}

TEST(XMLAnswer, UnreadableAnswersReadAsEmpty)
{
    const std::vector<QByteArray> cases {
        QByteArray(),
        QByteArray("not xml at all"),
        QByteArray("<r success=\"1\"><open></r>"),
        QByteArray("<r success=\"1\">\xff\xfe</r>"),
        QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r success=\"1\">\xe5</r>"),
        QByteArray("<r success=\"1\"/>") + QByteArray(1, '\0') + QByteArray("<x/>"),
        // A document type could declare entities or pull in outside files: refused as a whole.
        QByteArray("<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                   "<r success=\"1\">&b;</r>"),
        QByteArray("<!DOCTYPE r SYSTEM \"file:///etc/passwd\"><r success=\"1\"/>"),
        QByteArray("<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><r success=\"1\">&x;</r>"),
        QByteArray("<r success=\"1\">&undeclared;</r>"),
    };
    for (const QByteArray& bytes : cases) {
        const XMLAnswer answer(bytes);
        EXPECT_FALSE(answer.isReadable()) << bytes.toStdString();
        EXPECT_FALSE(answer.flagFromRoot("success"));
        EXPECT_TRUE(answer.root().isNull());
        EXPECT_TRUE(answer.elementFromRoot("errormessage").text().isNull());
        EXPECT_TRUE(answer.attributeFromRoot("success").isNull());
    }
}

TEST(XMLAnswer, AnAnswerAboveTheSizeLimitIsNotParsed)
{
    QByteArray bytes = "<r success=\"1\">";
    // The root tags push the total just past maximumSize.
    bytes += QByteArray(XMLAnswer::maximumSize, 'x');
    bytes += "</r>";
    EXPECT_FALSE(XMLAnswer(bytes).isReadable());
}

// Names are compared with their prefix as written, not by namespace.
TEST(XMLAnswer, PrefixedNamesMatchOnlyWithTheirPrefix)
{
    const XMLAnswer answer(QByteArray("<r xmlns:s=\"urn:s\" s:success=\"1\"><s:url>a</s:url><url>b</url></r>"));
    EXPECT_FALSE(answer.flagFromRoot("success"));
    EXPECT_TRUE(answer.flagFromRoot("s:success"));
    EXPECT_EQ(answer.elementFromRoot("url").text(), QString("b"));
    EXPECT_EQ(answer.elementFromRoot("s:url").text(), QString("a"));
}
