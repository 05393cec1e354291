#include "app/AppDelegate.h"
#include "app/Common.h"
#include "app/StateManager.h"
#include "model/Book.h"
#include "model/Product.h"
#include "model/User.h"
#include "platform/Settings.h"
#include "platform/net/CookieStore.h"
#include "platform/net/HttpSession.h"
#include "platform/store/ObjectContext.h"
#include "server/BookServerRequest.h"
#include "server/FeideLoginPageRequest.h"
#include "server/HelpPageRequest.h"
#include "server/LoginWithExistingSessionXMLRequest.h"
#include "server/LoginXMLRequest.h"
#include "server/LogoutXMLRequest.h"
#include "server/RegisterUserPageRequest.h"
#include "server/ResetPasswordPageRequest.h"
#include "server/SoundpackageServerRequest.h"
#include "tests/server/RequestRecorder.h"
#include "tests/support/RunningStandin.h"
#include "tests/support/SignedInApp.h"
#include "tools/standin/SampleLibrary.h"

#include <QNetworkCookie>

#include <gtest/gtest.h>

using standin::Answer;
using standin::SampleLibrary;

namespace
{

// One Book edition of a product: its dbid, its last-used value and its language.
struct Edition {
    qint32 id;
    qint32 lastUsed;
    QString language;
};

// Inserts a product owned by the signed-in user, with one Book per edition, each set to the
// product as its parent.
Product* addProduct(AppDelegate& app, qint32 id, const std::vector<Edition>& editions)
{
    auto* context = app.managedObjectContext();
    auto* product = static_cast<Product*>(context->insertNewObject(Product::entityName));
    product->setDbid(id);
    product->setType(1);
    product->setOwner(app.stateManager()->loggedInUser());
    for (const Edition& edition : editions) {
        auto* book = insertNewObjectWithEmptyStrings<Book>(context);
        book->setDbid(edition.id);
        book->setLastUsed(edition.lastUsed);
        book->setLanguage(edition.language);
        book->setParentProduct(product);
    }
    return product;
}

// Finds the demo account in the sample library; empty if no account has the demo user id.
std::optional<standin::Account> demoAccount()
{
    for (const standin::Account& account : SampleLibrary::accounts())
        if (account.userId == SampleLibrary::demoUserId)
            return account;
    return std::nullopt;
}

} // namespace

class ServiceActions : public ::testing::Test
{
protected:
    // Starts the request and waits for its outcome.
    template <typename Request> std::shared_ptr<Request> run(std::shared_ptr<Request> request)
    {
        // The recorder lives only for this call.
        RequestRecorder recorder;
        request->setDelegate(&recorder);
        request->startAsync();
        EXPECT_TRUE(recorder.waitForCalls());
        // Clears the delegate before the recorder goes out of scope, so no later call reaches a
        // destroyed object.
        request->setDelegate(nullptr);
        return request;
    }

    RunningStandin standin;
};

TEST_F(ServiceActions, SignInWithEmailAndPasswordReadsTheUserAndAKeyTheServiceIssued)
{
    auto login = run(std::make_shared<LoginXMLRequest>(SampleLibrary::demoEmail(), SampleLibrary::demoPassword()));
    EXPECT_EQ(login->requestUriString(), QString("/macapp/xml/login"));
    ASSERT_TRUE(login->XMLSuccessValueIsTrue());
    EXPECT_EQ(login->getUserIDFromResponse(), QString("1001"));
    EXPECT_TRUE(standin->accounts().keyIsValid(1001, login->getAPIAccessKeyFromResponse()));
    EXPECT_EQ(login->getFullNameFromResponse(), demoAccount()->fullName);
    EXPECT_EQ(login->getEmailFromResponse(), SampleLibrary::demoEmail());
    EXPECT_TRUE(login->XMLErrorMessage().isNull());
}

TEST_F(ServiceActions, RefusedSignInGivesTheServicesMessageAndNoValues)
{
    auto login = run(std::make_shared<LoginXMLRequest>(SampleLibrary::demoEmail(), QStringLiteral("wrong")));
    // A refused sign-in is still a Finished request; the refusal is in the XML, with success false
    // and the service's message.
    EXPECT_EQ(login->status(), ServerRequest::Finished);
    EXPECT_FALSE(login->XMLSuccessValueIsTrue());
    EXPECT_EQ(login->XMLErrorMessage(), QString("Feil e-postadresse eller passord."));
    EXPECT_TRUE(login->getUserIDFromResponse().isNull());
    EXPECT_TRUE(login->getAPIAccessKeyFromResponse().isNull());
}

TEST_F(ServiceActions, SignInReadsTheLastUserAndWithinItTheLastChild)
{
    // The answer holds two keys, two users, and two emails inside the second user.
    standin->script("/macapp/xml/login",
        Answer::xml("<response success=\"1\"><apiaccesskey>k1</apiaccesskey><apiaccesskey>k2</apiaccesskey>"
                    "<user id=\"5\"><email>old@x</email></user>"
                    "<user id=\"6\"><email>a@x</email><fullname>Kari</fullname><email>b@x</email></user>"
                    "</response>"));
    auto login = run(std::make_shared<LoginXMLRequest>(QStringLiteral("e"), QStringLiteral("p")));
    // The last user wins (id 6, not 5), and within it the last email (b@x, not a@x); of the keys,
    // the last, k2, is read.
    EXPECT_EQ(login->getUserIDFromResponse(), QString("6"));
    EXPECT_EQ(login->getEmailFromResponse(), QString("b@x"));
    EXPECT_EQ(login->getFullNameFromResponse(), QString("Kari"));
    EXPECT_EQ(login->getAPIAccessKeyFromResponse(), QString("k2"));
}

TEST_F(ServiceActions, AUserWithoutIdOrWithAnIdOutsideInt32GivesNoNumber)
{
    // No id attribute, 2147483648, which is one above the int32 maximum, and digits followed by
    // letters.
    for (const char* user : { "<user><email>x</email></user>", "<user id=\"2147483648\"/>", "<user id=\"12abc\"/>" }) {
        SCOPED_TRACE(user);
        standin->script("/macapp/xml/login", Answer::xml(QByteArray("<r success=\"1\">") + user + "</r>"));
        auto login = run(std::make_shared<LoginXMLRequest>(QStringLiteral("e"), QStringLiteral("p")));
        // In each case the id string does not convert to a number.
        EXPECT_EQ(numberFromString(login->getUserIDFromResponse()), std::nullopt);
    }
}

TEST_F(ServiceActions, AMissingPasswordLeavesItsParameterOut)
{
    run(std::make_shared<LoginXMLRequest>(QStringLiteral("e@x"), QString()));
    const auto received = standin->requestsTo("/macapp/xml/login");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].formValue("email"), QString("e@x"));
    // A null password leaves the field out of the form altogether instead of sending it empty.
    EXPECT_EQ(received[0].formValue("password"), std::nullopt);
}

TEST_F(ServiceActions, SignInWithTheWebSessionCookieOfTheSharedStore)
{
    QNetworkCookie cookie("LOSessionID", standin->accounts().startSession(SampleLibrary::demoUserId).toLatin1());
    cookie.setDomain("127.0.0.1");
    cookie.setPath("/");
    platform::HttpSession::shared().cookieStore()->insertCookie(cookie);
    auto login = run(std::make_shared<LoginWithExistingSessionXMLRequest>());
    // Removes the cookie right after the run so it cannot affect later sign-ins.
    platform::HttpSession::shared().cookieStore()->deleteAllCookies();

    EXPECT_EQ(login->requestUriString(), QString("/macapp/xml/login_with_existing_session"));
    ASSERT_TRUE(login->XMLSuccessValueIsTrue());
    EXPECT_EQ(login->getUserIDFromResponse(), QString("1001"));
    EXPECT_TRUE(standin->accounts().keyIsValid(1001, login->getAPIAccessKeyFromResponse()));
    EXPECT_EQ(login->getUsernameFromResponse(), SampleLibrary::demoFeideUsername());
    // A cookie sign-in also reads a username and a user type.
    EXPECT_EQ(login->getUserTypeFromResponse(), QString("FEIDE"));
    EXPECT_EQ(login->getEmailFromResponse(), SampleLibrary::demoEmail());
    EXPECT_EQ(login->getFullNameFromResponse(), demoAccount()->fullName);
}

TEST_F(ServiceActions, SignOutIsSentWithTheUsersCredentialsBeforeTheLocalSignOut)
{
    const QString key = standin->accounts().issueKey(SampleLibrary::demoUserId);
    SignedInApp app(SampleLibrary::demoUserId, key);
    // performLogout clears the local user at once, while the sign-out request goes on over the
    // network.
    app.appDelegate().performLogout();
    EXPECT_EQ(app.user(), nullptr);
    LogoutXMLRequest* logout = app.appDelegate().logoutXMLRequest();
    ASSERT_NE(logout, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return logout->status() != ServerRequest::Loading; }, 10000));
    EXPECT_TRUE(logout->XMLSuccessValueIsTrue()) << "the service accepted the check values";
    const auto received = standin->requestsTo("/macapp/xml/logout");
    ASSERT_EQ(received.size(), 1u);
    // The local user is already gone, so these values show the request took the id and key before
    // the local sign-out.
    EXPECT_EQ(received[0].formValue("x_user_id"), QString("1001"));
    EXPECT_EQ(received[0].formValue("x_api_access_key"), key);
    EXPECT_FALSE(standin->accounts().keyIsValid(SampleLibrary::demoUserId, key));
}

TEST_F(ServiceActions, BookAndSoundtrackAddressesAreAskedForTheEditionGivenWhicheverIsCurrent)
{
    SignedInApp app(SampleLibrary::demoUserId, standin->accounts().issueKey(SampleLibrary::demoUserId));
    // Edition 1012 has the higher last-used value (9 against 5), so it is the most recently used.
    Product* product = addProduct(app.appDelegate(), 101, { { 1011, 5, "Bokmål" }, { 1012, 9, "Nynorsk" } });
    Book* bokmaal = nullptr;
    Book* nynorsk = nullptr;
    for (Book* edition : product->books())
        (edition->dbid() == 1011 ? bokmaal : nynorsk) = edition;
    ASSERT_EQ(product->mostRecentlyUsedBook(), nynorsk);

    // 1011 is not the current edition, and still the one asked for.
    auto soundtrack = run(std::make_shared<SoundpackageServerRequest>(bokmaal));
    EXPECT_EQ(soundtrack->requestUriString(), QString("/macapp/file/soundpackage"));
    // The book is sent by its dbid as the book_id form value.
    EXPECT_EQ(soundtrack->requestParameters().value("book_id"), QString("1011"));
    ASSERT_TRUE(soundtrack->XMLSuccessValueIsTrue());
    EXPECT_EQ(
        soundtrack->getFileDownloadURLFromResponse(), QUrl(standin->baseUrl() + "/files/soundtracks/1011-v1.pkg"));

    // A change of the current edition after the request is made changes nothing either.
    auto book = std::make_shared<BookServerRequest>(nynorsk);
    // Raising bokmaal's last-used to 20 after the request was built makes it the most recent, yet
    // the request still asks for 1012.
    bokmaal->setLastUsed(20);
    run(book);
    EXPECT_EQ(book->requestUriString(), QString("/macapp/file/book"));
    EXPECT_EQ(book->requestParameters().value("book_id"), QString("1012"));
    ASSERT_TRUE(book->XMLSuccessValueIsTrue());
    EXPECT_EQ(book->getFileDownloadURLFromResponse(), QUrl(standin->baseUrl() + "/files/books/1012.pdf"));

    // With no book the id sent is 0, and the service answers with an error and no address.
    auto none = run(std::make_shared<SoundpackageServerRequest>(nullptr));
    EXPECT_EQ(none->requestParameters().value("book_id"), QString("0"));
    EXPECT_FALSE(none->XMLSuccessValueIsTrue());
    EXPECT_FALSE(none->XMLErrorMessage().isEmpty());
    EXPECT_TRUE(none->getFileDownloadURLFromResponse().isEmpty());
}

TEST_F(ServiceActions, DownloadAddressesMustBeAbsoluteHttpsOrHttpWhenTheServiceIsHttp)
{
    struct Case {
        const char* address;
        bool overHttp;
        bool overHttps;
    };
    // overHttp is the expected result when the service base is http, overHttps when it is https.
    // https download addresses pass either way, and plain http only when the service is http. The
    // scheme matches without regard to case, while relative, scheme-relative, hostless and non-web
    // addresses never pass.
    const std::vector<Case> cases {
        { "https://cdn.example/files/1.pdf", true, true },
        { "HTTPS://cdn.example/files/1.pdf", true, true },
        { "http://cdn.example/files/1.pdf", true, false },
        { "file:///etc/passwd", false, false },
        { "qrc:/images/bookFallback", false, false },
        { "data:text/plain,hello", false, false },
        { "/files/books/1.pdf", false, false },
        { "//cdn.example/files/1.pdf", false, false },
        { "ftp://cdn.example/files/1.pdf", false, false },
        { "javascript:alert(1)", false, false },
        { "https:///files/1.pdf", false, false },
        { "", false, false },
    };
    platform::Settings settings = platform::Settings::current();
    for (const bool serviceOverHttp : { true, false }) {
        // No request is made; the check is called directly with each base in place.
        settings.serverBaseUrl = serviceOverHttp ? "http://127.0.0.1:1" : "https://service.example";
        platform::Settings::replace(settings);
        // Each address is parsed with QUrl::StrictMode before it is checked.
        for (const Case& c : cases)
            EXPECT_EQ(FileServerRequest::isAcceptableDownloadAddress(QUrl(c.address, QUrl::StrictMode)),
                serviceOverHttp ? c.overHttp : c.overHttps)
                << c.address << (serviceOverHttp ? " (service over http)" : " (service over https)");
    }
}

TEST_F(ServiceActions, ARejectedAddressInTheAnswerReadsAsAbsent)
{
    SignedInApp app(SampleLibrary::demoUserId, standin->accounts().issueKey(SampleLibrary::demoUserId));
    Product* product = addProduct(app.appDelegate(), 101, { { 1011, 0, "Bokmål" } });
    // A file address, a relative path and a host containing a space.
    for (const char* address : { "file:///etc/passwd", "/files/books/1011.pdf", "https://bad host/x" }) {
        SCOPED_TRACE(address);
        standin->script(
            "/macapp/file/book", Answer::xml(QByteArray("<r success=\"1\"><url>") + address + "</url></r>"));
        auto book = run(std::make_shared<BookServerRequest>(product->mostRecentlyUsedBook()));
        // The answer still counts as a success; only the address reads as empty.
        EXPECT_TRUE(book->XMLSuccessValueIsTrue());
        EXPECT_TRUE(book->getFileDownloadURLFromResponse().isEmpty());
    }
}

TEST_F(ServiceActions, PageRequestsAddressTheirPageWithTheCommonParameters)
{
    const std::vector<std::pair<std::shared_ptr<ServerRequest>, QString>> pages {
        { std::make_shared<HelpPageRequest>(), "/macapp/page/help" },
        { std::make_shared<RegisterUserPageRequest>(), "/macapp/page/register_user" },
        { std::make_shared<ResetPasswordPageRequest>(), "/macapp/page/reset_password" },
        { std::make_shared<FeideLoginPageRequest>(), "/macapp/page/feide_login" },
    };
    for (const auto& [page, path] : pages) {
        // urlRequest() only builds the request, so the status stays New.
        const ServerRequest::UrlRequest prepared = page->urlRequest();
        EXPECT_EQ(prepared.request.url(), QUrl(standin->baseUrl() + path));
        // The body must be a URL-encoded form whose x_nonce equals the clientNonce of the current
        // settings.
        const auto form = standin::UrlEncodedForm::parse(prepared.body);
        ASSERT_TRUE(form);
        EXPECT_EQ(form->value("x_nonce"), platform::Settings::current().clientNonce);
        EXPECT_EQ(page->status(), ServerRequest::New);
    }
}
