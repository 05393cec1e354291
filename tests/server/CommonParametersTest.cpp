/*
 * Checks the form fields and headers that server requests share, as they arrive at a
 * RunningStandin service scripted to answer a probe path with a success document. send gives a
 * request a RequestRecorder delegate, starts it and waits for the delegate. It then returns the
 * last recorded request to that URI, or an empty RecordedRequest if none arrived. Signed-out
 * requests carry only the nonce and the app version. Signed-in ones add the user id, the access
 * key and a check value built from a random number and the time, all fixed when the request is
 * constructed. The last test pins ServerRequest::convStr to fixed digests.
 */
#include "app/AppDelegate.h"
#include "app/StateManager.h"
#include "model/User.h"
#include "platform/Settings.h"
#include "server/HelpPageRequest.h"
#include "server/LoginXMLRequest.h"
#include "server/XMLServerRequest.h"
#include "tests/server/RequestRecorder.h"
#include "tests/support/RunningStandin.h"
#include "tests/support/SignedInApp.h"
#include "tools/standin/SampleLibrary.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using standin::Answer;
using standin::RecordedRequest;

namespace
{

const QString probePath = QStringLiteral("/macapp/xml/probe");

// Collects only the field names, so duplicate fields collapse and any missing or extra field shows
// as a set difference.
QSet<QString> names(const RecordedRequest& request)
{
    QSet<QString> found;
    for (const auto& pair : request.form)
        found.insert(pair.first);
    return found;
}

} // namespace

class CommonParameters : public ::testing::Test
{
protected:
    // Each test gets its own service, and the probe path is scripted before any request, so
    // XMLServerRequest("probe") receives a well-formed success answer.
    void SetUp() override { standin->script(probePath, Answer::xml("<r success=\"1\"/>")); }

    // Sends the request and returns what the stand-in received.
    RecordedRequest send(const std::shared_ptr<ServerRequest>& request)
    {
        RequestRecorder recorder;
        request->setDelegate(&recorder);
        request->startAsync();
        EXPECT_TRUE(recorder.waitForCalls());
        const auto received = standin->requestsTo(request->requestUriString());
        // back() takes the latest request to that URI.
        return received.empty() ? RecordedRequest {} : received.back();
    }

    RunningStandin standin;
};

TEST_F(CommonParameters, SignedOutRequestCarriesOnlyTheClientConstantAndVersionWithBothHeaders)
{
    const RecordedRequest received = send(std::make_shared<XMLServerRequest>(QStringLiteral("probe")));
    EXPECT_EQ(received.method, QByteArray("POST"));
    EXPECT_EQ(names(received), (QSet<QString> { "x_nonce", "x_app_version" }));
    EXPECT_EQ(received.formValue("x_nonce"), platform::Settings::current().clientNonce);
    // Version 1.4.0 appears both as a form field and inside the User-Agent, and the body is sent
    // form-URL-encoded.
    EXPECT_EQ(received.formValue("x_app_version"), QString("1.4.0"));
    EXPECT_EQ(received.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    EXPECT_EQ(received.header("User-Agent"), QByteArray("Lesora/1.4.0 (Mac app)"));
}

TEST_F(CommonParameters, SignedInRequestCarriesAllSevenWithACheckValueTheServiceAccepts)
{
    // Signs in as the demo user with a key the test service issued for user 1001, so the service
    // can later check both the key and the check value.
    SignedInApp app(standin::SampleLibrary::demoUserId, standin->accounts().issueKey(1001));
    // The two clock readings bracket construction, which is where x_ct is fixed, so the sent time
    // must lie between them.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    auto request = std::make_shared<XMLServerRequest>(QStringLiteral("probe"));
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    // Fixed when built: signing out before the start changes nothing.
    app.appDelegate().stateManager()->logout();
    const RecordedRequest received = send(request);

    EXPECT_EQ(names(received),
        (QSet<QString> { "x_nonce", "x_app_version", "x_user_id", "x_api_access_key", "x_ckey", "x_cr", "x_ct" }));
    EXPECT_EQ(received.formValue("x_user_id"), QString("1001"));
    EXPECT_TRUE(standin->accounts().keyIsValid(1001, received.formValue("x_api_access_key").value_or("")));
    // x_cr and x_ct are read back as integers. x_cr must lie in 1..99998, and x_ct must lie
    // between before and after.
    const int random = received.formValue("x_cr").value_or("").toInt();
    const int time = received.formValue("x_ct").value_or("").toInt();
    EXPECT_GE(random, 1);
    EXPECT_LE(random, 99998);
    EXPECT_GE(time, before);
    EXPECT_LE(time, after);
    const QString checkValue = received.formValue("x_ckey").value_or("");
    // The check value must be 40 lower-case hex digits and equal what the service computes from
    // user 1001, the random number and the time. The service's own verification of the whole body
    // must also accept it.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{40}$").match(checkValue).hasMatch()) << checkValue.toStdString();
    EXPECT_EQ(checkValue, standin->clientCheck().checkValue(1001, random, time));
    EXPECT_EQ(standin->clientCheck().verify(*standin::UrlEncodedForm::parse(received.body)).verdict,
        standin::ClientCheck::Verdict::Accepted);
}

TEST_F(CommonParameters, AnEmptyAccessKeyIsSentEmptyAndAMissingOneNotAtAll)
{
    SignedInApp app(1001, QStringLiteral("k"));
    // A non-null empty QString is sent as an empty field, while a null QString leaves the field
    // out. The other signed-in fields are present in both cases.
    for (const QString& key : { QStringLiteral(""), QString() }) {
        SCOPED_TRACE(key.isNull() ? "no key" : "empty key");
        app.user()->setApiAccessKey(key);
        const RecordedRequest received = send(std::make_shared<XMLServerRequest>(QStringLiteral("probe")));
        EXPECT_EQ(received.formValue("x_api_access_key"), key.isNull() ? std::nullopt : std::optional(key));
        for (const char* name : { "x_user_id", "x_ckey", "x_cr", "x_ct" })
            EXPECT_TRUE(received.formValue(name).has_value()) << name;
    }
}

TEST_F(CommonParameters, ValuesArriveUnchangedAfterTheFormDecoding)
{
    // The values include padding, reserved form characters, a percent sign, non-ASCII letters, an
    // emoji, a line break and an empty value. Each is used as both email and password and must
    // decode back unchanged.
    const QStringList values { " padded ", "a&b=c+d%e", "100% + 1 = ?", "blåbærsyltetøy Ωμέγα 🙂",
        "line\nbreak", "" };
    for (const QString& value : values) {
        auto request = std::make_shared<LoginXMLRequest>(value, value);
        const RecordedRequest received = send(request);
        EXPECT_EQ(received.formValue("email"), value);
        EXPECT_EQ(received.formValue("password"), value);
    }
}

TEST_F(CommonParameters, UrlRequestIsTheCompletePostThatAWebViewLoads)
{
    HelpPageRequest page;
    // urlRequest prepares what a web view loads. The URL points at the help page, the headers
    // match those of normal requests, and the cache is bypassed. It has a 180000 ms (3 minute)
    // timeout, and its body equals encodedRequestParameters and parses as a form carrying the app
    // version.
    const ServerRequest::UrlRequest prepared = page.urlRequest();
    EXPECT_EQ(prepared.request.url(), QUrl(standin->baseUrl() + "/macapp/page/help"));
    EXPECT_EQ(prepared.request.rawHeader("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    EXPECT_EQ(prepared.request.rawHeader("User-Agent"), QByteArray("Lesora/1.4.0 (Mac app)"));
    EXPECT_EQ(prepared.request.attribute(QNetworkRequest::CacheLoadControlAttribute).toInt(),
        int(QNetworkRequest::AlwaysNetwork));
    EXPECT_EQ(prepared.request.transferTimeout(), 180000);
    EXPECT_EQ(prepared.body, page.encodedRequestParameters());
    const auto form = standin::UrlEncodedForm::parse(prepared.body);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->value("x_app_version"), QString("1.4.0"));
}

// convStr is checked against two fixed expected digests, written as lower-case hex.
TEST(CheckValue, IsTheLowerCaseHexSha1OfTheText)
{
    EXPECT_EQ(ServerRequest::convStr("abc"), QString("a9993e364706816aba3e25717850c26c9cd0d89d"));
    EXPECT_EQ(ServerRequest::convStr(""), QString("da39a3ee5e6b4b0d3255bfef95601890afd80709"));
}
