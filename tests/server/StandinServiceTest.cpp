#include "tools/standin/StandinService.h"
#include "platform/Settings.h"
#include "platform/pdf/AltPdfDocument.h"
#include "tests/support/QtPrinters.h"
#include "tools/standin/SampleLibrary.h"
#include "tools/standin/SoundtrackPackage.h"
#include "tools/standin/UrlEncodedForm.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <httplib.h>
#include <poppler-document.h>
#include <poppler-page.h>
#include <poppler-qt6.h>

#include <memory>
#include <thread>

using namespace standin;

namespace
{

using Pairs = std::vector<std::pair<QString, QString>>;

// The edition whose page tree is damaged.
constexpr int damagedBookID = 1041;

// The reader's form encoding: unreserved bytes as they are, space as "+", every other byte as %XX.
QByteArray formBody(const Pairs& pairs)
{
    // Pairs are joined with '&' in the given order, and duplicate names and empty values are kept
    // as they are.
    QByteArray body;
    for (const auto& [name, value] : pairs) {
        if (!body.isEmpty())
            body += '&';
        // The exclude set " " leaves spaces unencoded so they can become "+", while a literal "+"
        // is already encoded as %2B and so cannot be confused with a space: "a b+c" becomes
        // "a+b%2Bc".
        body += name.toUtf8().toPercentEncoding(" ").replace(' ', '+') + '='
            + value.toUtf8().toPercentEncoding(" ").replace(' ', '+');
    }
    return body;
}

// What the reader computes for `x_ckey`, with printf as it fills the template.
QString readerCheckValue(const QString& checkTemplate, int userId, int random, int time)
{
    // The template is a printf format filled with the user id, the random value and the time, in
    // that order.
    const QString text = QString::asprintf(checkTemplate.toLatin1().constData(), userId, random, time);
    // The result is the lowercase hex SHA-1 of the filled Latin-1 text, always 40 characters; the
    // "upper case" sync case relies on this being lowercase.
    return QString::fromLatin1(QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Sha1).toHex());
}

// A regular-expression scan, not an XML parse: it returns the value of the first name="..."
// anywhere in the text, or an empty string when there is none.
QString xmlAttribute(const std::string& xml, const QString& name)
{
    const QRegularExpression pattern(name + QStringLiteral("=\"([^\"]*)\""));
    return pattern.match(QString::fromStdString(xml)).captured(1);
}

// Text of the first <name>...</name> that holds no child element, or an empty string when there is
// none.
QString xmlElement(const std::string& xml, const QString& name)
{
    const QRegularExpression pattern(QStringLiteral("<%1>([^<]*)</%1>").arg(name));
    return pattern.match(QString::fromStdString(xml)).captured(1);
}

class StandinServiceTest : public ::testing::Test
{
protected:
    // Each test gets its own service, so recorded requests, keys and sessions never carry over
    // between tests; the client is built after start() because only then is the port known.
    void SetUp() override
    {
        const platform::Settings settings = platform::Settings::compiledIn();
        m_nonce = settings.clientNonce;
        m_template = settings.checkTemplate;
        m_service = std::make_unique<StandinService>(m_nonce, m_template);
        // An ASSERT in SetUp ends the test at once if the service cannot start.
        ASSERT_TRUE(m_service->start());
        m_client = std::make_unique<httplib::Client>("127.0.0.1", m_service->port());
    }

    // Every POST is sent as an urlencoded form, the only content type the service accepts (a JSON
    // body gets 415).
    httplib::Result post(const QString& path, const Pairs& pairs, const httplib::Headers& headers = {})
    {
        return m_client->Post(
            path.toStdString(), headers, formBody(pairs).toStdString(), "application/x-www-form-urlencoded");
    }

    Pairs common() const
    {
        // Parameters that every request carries; a nonce other than the service's is refused with
        // 403.
        return { { QStringLiteral("x_nonce"), m_nonce }, { QStringLiteral("x_app_version"), QStringLiteral("1.4.0") } };
    }

    // The common parameters of a signed-in request, as the reader builds them.
    Pairs signedIn(int userId, const QString& key, int random = 4711, int time = 1700000000) const
    {
        // The check value is computed from the same random value and time that go out as x_cr and
        // x_ct, so changing any one of them alone makes the check fail.
        Pairs pairs = common();
        pairs.insert(pairs.end(),
            { { QStringLiteral("x_user_id"), QString::number(userId) }, { QStringLiteral("x_api_access_key"), key },
                { QStringLiteral("x_ckey"), readerCheckValue(m_template, userId, random, time) },
                { QStringLiteral("x_cr"), QString::number(random) },
                { QStringLiteral("x_ct"), QString::number(time) } });
        return pairs;
    }

    // Returns the demo account's access key from the login answer, or an empty string when the
    // request fails; EXPECT is used because ASSERT cannot be used in a function that returns a
    // value.
    QString signInDemo()
    {
        Pairs pairs = common();
        pairs.insert(pairs.end(),
            { { QStringLiteral("email"), SampleLibrary::demoEmail() },
                { QStringLiteral("password"), SampleLibrary::demoPassword() } });
        const auto result = post(QStringLiteral("/macapp/xml/login"), pairs);
        EXPECT_TRUE(result && result->status == 200);
        return result ? xmlElement(result->body, QStringLiteral("apiaccesskey")) : QString();
    }

    QString m_nonce;
    QString m_template;
    std::unique_ptr<StandinService> m_service;
    std::unique_ptr<httplib::Client> m_client;
};

// When readable is false, parse must return no value and pairs is not checked.
struct FormCase {
    const char* body;
    bool readable;
    Pairs pairs;
};

TEST(UrlEncodedFormTest, DecodesTrickyValuesAndRefusesBrokenOnes)
{
    // "+" decodes to a space but %2B to "+"; upper- and lower-case hex are both accepted; a name
    // without "=" gets an empty value; repeated names keep their order; an empty body is an empty
    // form, not an error; a truncated or non-hex escape, or bytes that are not valid UTF-8, make
    // the whole parse fail.
    const std::vector<FormCase> cases {
        { "a=a+b%26c", true, { { "a", "a b&c" } } }, { "p=%2B%2A%25%3D", true, { { "p", "+*%=" } } },
        { "n=%C3%B8%c3%a6", true, { { "n", "øæ" } } },
        { "t=~-._&e=&flag", true, { { "t", "~-._" }, { "e", "" }, { "flag", "" } } },
        { "z=2&a=1&z=3", true, { { "z", "2" }, { "a", "1" }, { "z", "3" } } }, { "", true, {} }, { "a=%", false, {} },
        { "a=%4", false, {} }, { "a=%zz", false, {} }, { "a=%FF", false, {} }, // not UTF-8
        { "a=%C3%28", false, {} }, // a broken UTF-8 sequence
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.body);
        const auto form = UrlEncodedForm::parse(QByteArray(c.body));
        ASSERT_EQ(form.has_value(), c.readable);
        if (form) {
            EXPECT_EQ(form->pairs(), c.pairs);
        }
    }
    // With a repeated name, value() returns the last occurrence, while pairs() keeps all of them.
    EXPECT_EQ(UrlEncodedForm::parse("z=2&a=1&z=3")->value("z"), QStringLiteral("3"));
}

TEST_F(StandinServiceTest, PasswordWithFormCharactersSignsInAndIsRecordedDecoded)
{
    // The password holds "&", "+", "=", "%" and non-ASCII letters, so it signs in only if every
    // form-special character is encoded once and decoded once.
    const QString password = QStringLiteral("Blåbær & fløte+1 = 100%");
    Pairs pairs = common();
    pairs.insert(pairs.end(), { { "email", "ola@lesora.example" }, { "password", password } });
    const auto result = post(QStringLiteral("/macapp/xml/login"), pairs);

    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(xmlAttribute(result->body, "success"), "1");
    // The count, rather than a plain contains, also catches a duplicated user element.
    EXPECT_EQ(QString::fromStdString(result->body).count(QStringLiteral("<user id=\"1002\">")), 1);
    const auto recorded = m_service->requestsTo(QStringLiteral("/macapp/xml/login"));
    ASSERT_EQ(recorded.size(), 1u);
    // The recorder keeps both the decoded field value and the raw body exactly as sent.
    EXPECT_EQ(recorded[0].formValue("password"), password);
    EXPECT_EQ(recorded[0].body, formBody(pairs));
}

TEST_F(StandinServiceTest, CheckValueIsVerified)
{
    const QString key = signInDemo();
    ASSERT_EQ(key.size(), 40);
    // Works on a copy, replaces the value of every pair with the given name, and leaves the other
    // parameters as signed.
    const auto replaced = [](Pairs pairs, const QString& name, const QString& value) {
        for (auto& pair : pairs) {
            if (pair.first == name)
                pair.second = value;
        }
        return pairs;
    };
    const Pairs good = signedIn(SampleLibrary::demoUserId, key);
    const QString goodCheck = readerCheckValue(m_template, SampleLibrary::demoUserId, 4711, 1700000000);
    QString wrongDigit = goodCheck;
    // Flips the first hex digit to another valid digit, so only the value is wrong and not its
    // format.
    wrongDigit[0] = wrongDigit[0] == u'0' ? u'1' : u'0';

    struct Case {
        const char* what;
        Pairs pairs;
        const char* success;
    };
    // Random values from 1 to 99998 pass, while 0 and 99999 are refused; a negative time still
    // passes; the check is compared case-sensitively; the check is tied to the user id; and a
    // wrong nonce or a key no one holds is refused.
    const std::vector<Case> cases {
        { "correct", good, "1" },
        { "highest random", signedIn(SampleLibrary::demoUserId, key, 99998), "1" },
        { "negative time", signedIn(SampleLibrary::demoUserId, key, 1, -5), "1" },
        { "one digit wrong", replaced(good, "x_ckey", wrongDigit), "0" },
        { "upper case", replaced(good, "x_ckey", goodCheck.toUpper()), "0" },
        { "random 0", signedIn(SampleLibrary::demoUserId, key, 0), "0" },
        { "random 99999", signedIn(SampleLibrary::demoUserId, key, 99999), "0" },
        { "other user id", replaced(good, "x_user_id", "1002"), "0" },
        { "wrong client constant", replaced(good, "x_nonce", m_nonce + "x"), "0" },
        { "key of nobody", signedIn(SampleLibrary::demoUserId, QString(40, u'a')), "0" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = post(QStringLiteral("/macapp/xml/sync"), c.pairs);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(xmlAttribute(result->body, "success"), QString::fromLatin1(c.success));
        // The products element appears only when success is 1, so a refused sync reveals nothing
        // of the library.
        EXPECT_EQ(QString::fromStdString(result->body).contains("<products>"), std::string(c.success) == "1");
    }
}

TEST_F(StandinServiceTest, SignOutEndsTheKeyAndTheNextSyncForcesSignOut)
{
    const QString key = signInDemo();
    ASSERT_EQ(xmlAttribute(post("/macapp/xml/logout", signedIn(SampleLibrary::demoUserId, key))->body, "success"), "1");

    // The key is reused after sign-out: the sync is refused, and forcelogout=1 tells the reader to
    // sign out.
    const auto sync = post("/macapp/xml/sync", signedIn(SampleLibrary::demoUserId, key));
    EXPECT_EQ(xmlAttribute(sync->body, "success"), "0");
    EXPECT_EQ(xmlAttribute(sync->body, "forcelogout"), "1");
}

TEST_F(StandinServiceTest, RequestsThatAreNoReadableFormAreRefusedWithStatus)
{
    // Each kind of unreadable request gets its own status: 400 for a bad escape, 415 for a content
    // type other than a form, 405 for GET, 404 for an unknown path, and 403 for a foreign nonce.
    EXPECT_EQ(m_client->Post("/macapp/xml/login", "x_nonce=%zz", "application/x-www-form-urlencoded")->status, 400);
    EXPECT_EQ(m_client->Post("/macapp/xml/login", "{}", "application/json")->status, 415);
    EXPECT_EQ(m_client->Get("/macapp/xml/login")->status, 405);
    EXPECT_EQ(post("/macapp/xml/nothing", common())->status, 404);
    EXPECT_EQ(post("/macapp/page/help", { { "x_nonce", "someone else" } })->status, 403);
}

TEST_F(StandinServiceTest, FileAddressesLeadToTheFilesTheSyncAnnounces)
{
    const QString key = signInDemo();
    const auto sync = post("/macapp/xml/sync", signedIn(SampleLibrary::demoUserId, key));
    const QString syncText = QString::fromStdString(sync->body);
    // The sync escapes "&" in attribute values as &amp;.
    EXPECT_TRUE(syncText.contains("<product id=\"901\" type=\"2\""));
    EXPECT_TRUE(syncText.contains("title=\"Matematikk 8\" author=\"Per Aasen &amp; Siri Lund\""));

    Pairs pairs = signedIn(SampleLibrary::demoUserId, key);
    pairs.emplace_back("book_id", "1011");
    // The answer gives an absolute URL on the service's base URL, so the base is cut off to fetch
    // the path with the same client.
    const QString soundtrackUrl = xmlElement(post("/macapp/file/soundpackage", pairs)->body, "url");
    ASSERT_TRUE(soundtrackUrl.startsWith(m_service->baseUrl() + '/'));
    const auto package = m_client->Get(soundtrackUrl.mid(m_service->baseUrl().size()).toStdString());
    ASSERT_EQ(package->status, 200);
    // The size the sync announces must equal the number of bytes actually served for the package.
    EXPECT_TRUE(syncText.contains(
        QStringLiteral("<latestelementsetfilesize>%1</latestelementsetfilesize>").arg(package->body.size())));

    Pairs noSoundtrack = signedIn(SampleLibrary::demoUserId, key);
    noSoundtrack.emplace_back("book_id", "1012");
    // Edition 1012 has no soundtrack, so asking for its package fails with success 0.
    EXPECT_EQ(xmlAttribute(post("/macapp/file/soundpackage", noSoundtrack)->body, "success"), "0");

    // pairs still carries book_id 1011, and the served PDF must match the catalog's bytes exactly.
    const QString bookUrl = xmlElement(post("/macapp/file/book", pairs)->body, "url");
    const auto pdf = m_client->Get(bookUrl.mid(m_service->baseUrl().size()).toStdString());
    ASSERT_EQ(pdf->status, 200);
    EXPECT_EQ(QByteArray::fromStdString(pdf->body), m_service->catalog().book(1011)->pdf);
}

TEST_F(StandinServiceTest, FeidePageSetsHostOnlySessionCookieThatSignsIn)
{
    const auto page = post("/macapp/page/feide_login", common());
    ASSERT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("action=\"/feide/login\""), std::string::npos);

    // A wrong password must not set any cookie.
    EXPECT_FALSE(post("/feide/login", { { "username", "demo" }, { "password", "wrong" } })->has_header("Set-Cookie"));
    const auto signedIn = post("/feide/login", { { "username", "demo" }, { "password", "demo" } });
    const QString cookie = QString::fromStdString(signedIn->get_header_value("Set-Cookie"));
    // Anchored at both ends, so the cookie must be exactly a 40-digit lowercase hex id with Path=/
    // and HttpOnly, with no Domain (host-only) and no Expires or Max-Age (session only).
    const QRegularExpressionMatch match
        = QRegularExpression("^LOSessionID=([0-9a-f]{40}); Path=/; HttpOnly$").match(cookie);
    ASSERT_TRUE(match.hasMatch()) << cookie.toStdString();

    // The session cookie comes after another cookie, so the service has to find LOSessionID within
    // a list.
    const auto session = post("/macapp/xml/login_with_existing_session", common(),
        { { "Cookie", "other=1; LOSessionID=" + match.captured(1).toStdString() } });
    EXPECT_EQ(xmlAttribute(session->body, "success"), "1");
    EXPECT_EQ(xmlElement(session->body, "usertype"), "FEIDE");
    EXPECT_EQ(xmlElement(session->body, "username"), "demo");
    EXPECT_EQ(xmlElement(session->body, "apiaccesskey").size(), 40);

    // A session id that was never issued is refused.
    const auto deleted
        = post("/macapp/xml/login_with_existing_session", common(), { { "Cookie", "LOSessionID=deleted" } });
    EXPECT_EQ(xmlAttribute(deleted->body, "success"), "0");
}

TEST_F(StandinServiceTest, HelpPageTellsOfTheKeyWithoutShowingIt)
{
    const QString key = signInDemo();
    const std::string page = post("/macapp/page/help", signedIn(SampleLibrary::demoUserId, key))->body;
    EXPECT_NE(page.find("gyldig tilgangsnøkkel"), std::string::npos);
    // The page must not contain the access key itself anywhere in its body.
    EXPECT_EQ(page.find(key.toStdString()), std::string::npos);
}

TEST_F(StandinServiceTest, ScriptedAnswersOverrideAndHeldAnswersWaitForRelease)
{
    // The answer's status, content type, body and Set-Cookie replace the normal handling, even for
    // a request that is not signed in.
    m_service->script("/macapp/xml/sync", Answer { 503, "text/plain", "later", "a=b; Path=/" });
    const auto scripted = post("/macapp/xml/sync", common());
    EXPECT_EQ(scripted->status, 503);
    EXPECT_EQ(scripted->body, "later");
    EXPECT_EQ(scripted->get_header_value("Set-Cookie"), "a=b; Path=/");
    m_service->clearScript("/macapp/xml/sync");

    // A held path makes requests wait until release, so the request runs on its own thread with
    // its own client while this thread inspects the service.
    m_service->hold("/macapp/xml/login");
    std::atomic<int> status { 0 };
    std::thread client([&] {
        httplib::Client other("127.0.0.1", m_service->port());
        status = other.Post("/macapp/xml/login", formBody(common()).toStdString(), "application/x-www-form-urlencoded")
                     ->status;
    });
    // Once the request is parked, status is still 0 and the request is already recorded, so
    // recording happens before holding.
    ASSERT_TRUE(m_service->waitUntilHeld("/macapp/xml/login"));
    EXPECT_EQ(m_service->heldCount("/macapp/xml/login"), 1);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(m_service->requestsTo("/macapp/xml/login").size(), 1u);
    // A status scripted while the request waits still applies, so the answer is chosen on release,
    // not on arrival.
    m_service->scriptStatus("/macapp/xml/login", 500);
    m_service->release("/macapp/xml/login");
    // status is written on the client thread, so it is read only after join.
    client.join();
    EXPECT_EQ(status, 500);
}

TEST_F(StandinServiceTest, StopLetsHeldRequestsGo)
{
    m_service->hold("/files/books/1011.pdf");
    std::thread client([&] {
        httplib::Client other("127.0.0.1", m_service->port());
        other.Get("/files/books/1011.pdf");
    });
    ASSERT_TRUE(m_service->waitUntilHeld("/files/books/1011.pdf"));
    // stop() lets the held request go; without that, join would wait forever.
    m_service->stop();
    client.join();
    EXPECT_FALSE(m_service->isRunning());
    // The service can start again after stop, and the client is rebuilt for the port it now
    // reports.
    ASSERT_TRUE(m_service->start());
    m_client = std::make_unique<httplib::Client>("127.0.0.1", m_service->port());
    EXPECT_EQ(post("/macapp/xml/login", common())->status, 200);
}

TEST_F(StandinServiceTest, SecondServiceCannotTakeTheSamePort)
{
    StandinService second(m_nonce, m_template);
    // Starting on a port the first service already holds fails and leaves the second service not
    // running.
    EXPECT_FALSE(second.start(m_service->port()));
    EXPECT_FALSE(second.isRunning());
}

// Every sample book file but the damaged one opens in Poppler with its announced page count, an outline whose
// entries lead to pages, and page 4 with a crop box offset inside its media box.
TEST(SampleLibraryTest, BookFilesAreValidWithOutlineAndOffsetCropBox)
{
    for (const CatalogProduct& product : SampleLibrary::products()) {
        for (const CatalogBook& book : product.books) {
            SCOPED_TRACE(book.id);
            // The damaged edition has no pages for Poppler and is checked in its own test.
            if (book.id == damagedBookID)
                continue;
            const auto document = Poppler::Document::loadFromData(book.pdf);
            ASSERT_TRUE(document);
            EXPECT_EQ(document->numPages(), book.numberOfPages);
            const QVector<Poppler::OutlineItem> outline = document->outline();
            ASSERT_GE(outline.size(), 2);
            EXPECT_EQ(outline[0].name(), QStringLiteral("Tittelside"));
            // Destination page numbers count from 1, while page() takes a 0-based index, so
            // page(1) is the second page.
            EXPECT_EQ(outline[1].destination()->pageNumber(), 2);
            EXPECT_TRUE(document->page(1)->text(QRectF()).contains(QStringLiteral("Side 2")));

            // Books with fewer than four pages have no nested outline entry and no offset crop
            // box.
            if (book.numberOfPages < 4)
                continue;
            ASSERT_TRUE(outline[1].hasChildren());
            EXPECT_EQ(outline[1].children()[0].destination()->pageNumber(), 3);
            // The C++ binding reports the media box and crop box separately; create_page(3) is the
            // fourth page.
            std::unique_ptr<poppler::document> cpp(
                poppler::document::load_from_raw_data(book.pdf.constData(), int(book.pdf.size())));
            ASSERT_TRUE(cpp);
            std::unique_ptr<poppler::page> page(cpp->create_page(3));
            const poppler::rectf media = page->page_rect(poppler::media_box);
            const poppler::rectf crop = page->page_rect(poppler::crop_box);
            // Page 4's crop box starts at (30, 40) inside a media box that starts at x 0 and
            // reaches past the crop box's right edge, while page 3's two boxes share the same x.
            EXPECT_EQ(crop.x(), 30);
            EXPECT_EQ(crop.y(), 40);
            EXPECT_EQ(media.x(), 0);
            EXPECT_GT(media.width(), crop.x() + crop.width());
            std::unique_ptr<poppler::page> plain(cpp->create_page(2));
            EXPECT_EQ(plain->page_rect(poppler::media_box).x(), plain->page_rect(poppler::crop_box).x());
        }
    }
}

// The page tree of edition 1041 counts no pages: Poppler finds none, Qt PDF counts the twelve the tree holds.
TEST(SampleLibraryTest, TheDamagedBookHasPagesOnlyForTheSecondEngine)
{
    std::optional<CatalogBook> book;
    // Scans every product's editions; if the id appeared twice, the last match would win.
    for (const CatalogProduct& product : SampleLibrary::products())
        for (const CatalogBook& edition : product.books)
            if (edition.id == damagedBookID)
                book = edition;
    ASSERT_TRUE(book);
    const auto document = Poppler::Document::loadFromData(book->pdf);
    ASSERT_TRUE(document);
    // Poppler reports zero pages, and asking for the first page gives null.
    EXPECT_EQ(document->numPages(), 0);
    EXPECT_EQ(document->page(0), nullptr);

    // AltPdfDocument opens from a file path, so the bytes are written into a temporary folder that
    // is removed when the test ends.
    QTemporaryDir folder;
    QFile file(folder.filePath("book.pdf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(book->pdf);
    file.close();
    const auto second = platform::AltPdfDocument::open(file.fileName());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->pageCount(), book->numberOfPages);
    // The last page, index numberOfPages - 1, must render to a non-null image at 1.0.
    EXPECT_FALSE(second->render(book->numberOfPages - 1, 1.0).isNull());
}

// The package reads back as the reader reads it, and every element's boxes lie on the words it speaks.
TEST(SampleLibraryTest, SoundtrackPackageParsesBackAndItsBoxesCoverTheirText)
{
    // Takes the last edition whose soundtrackVersion is above 0.
    std::optional<CatalogBook> book;
    for (const CatalogProduct& product : SampleLibrary::products()) {
        for (const CatalogBook& edition : product.books) {
            if (edition.soundtrackVersion > 0)
                book = edition;
        }
    }
    ASSERT_TRUE(book);
    const QByteArray package = book->soundtrack;

    bool ok = false;
    // The 256 bytes at offset 256 must read as an integer that points past the 512-byte header and
    // inside the package; the JSON index runs from there to the end.
    const int offset = package.mid(256, 256).toInt(&ok);
    ASSERT_TRUE(ok);
    ASSERT_GE(offset, 512);
    ASSERT_LT(offset, package.size());
    QJsonParseError error;
    const QJsonObject index = QJsonDocument::fromJson(package.mid(offset), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError);

    const QJsonArray files = index.value("files").toArray();
    ASSERT_EQ(files.size(), 1);
    const QJsonObject file = files[0].toObject();
    // The single sound file is found by its offset and filesize, must equal the speech recording,
    // and must end before the index starts.
    const QByteArray mp3 = package.mid(file.value("offset").toInt(), file.value("filesize").toInt());
    EXPECT_EQ(mp3, SampleLibrary::speechRecording());
    EXPECT_LE(file.value("offset").toInt() + file.value("filesize").toInt(), offset);

    const auto document = Poppler::Document::loadFromData(book->pdf);
    ASSERT_TRUE(document);
    const std::unique_ptr<poppler::document> cpp(
        poppler::document::load_from_raw_data(book->pdf.constData(), int(book->pdf.size())));
    const QJsonArray elements = index.value("pdfContentElements").toArray();
    ASSERT_EQ(elements.size(), 4);
    const QStringList spoken { "Det var en gang.", "Et lite fjell.", "Det var en gang.", "Et lite fjell." };
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const QJsonObject element = elements[i].toObject();
        SCOPED_TRACE(element.value("id").toString().toStdString());
        EXPECT_EQ(element.value("soundFileId").toString(), file.value("id").toString());
        EXPECT_LT(element.value("soundFileBegin").toDouble(), element.value("soundFileEnd").toDouble());
        // pageNumber is a 1-based string, converted to the 0-based index used by both Poppler
        // APIs.
        const int pageIndex = element.value("pageNumber").toString().toInt() - 1;
        const std::unique_ptr<poppler::page> cppPage(cpp->create_page(pageIndex));
        const poppler::rectf crop = cppPage->page_rect(poppler::crop_box);
        QString text;
        for (const QJsonValue box : element.value("boxes").toArray()) {
            const QStringList numbers = box.toString().split(u' ');
            ASSERT_EQ(numbers.size(), 4);
            // Page space to Poppler's top-down crop-box space.
            const double x1 = numbers[0].toDouble(), y1 = numbers[1].toDouble();
            const double x2 = numbers[2].toDouble(), y2 = numbers[3].toDouble();
            // Boxes are given as x1 y1 x2 y2 in page space with y growing upward, while Poppler's
            // text() takes top-down coordinates within the crop box: with crop y 40 and height
            // 700, a box top at y2 600 lies 740 - 600 = 140 from the crop top.
            const QRectF area(x1 - crop.x(), crop.y() + crop.height() - y2, x2 - x1, y2 - y1);
            // A one-point margin on each side still catches words that touch the box edge; each
            // box's text is appended with a space, and the spacing is normalised before the
            // comparison.
            text += document->page(pageIndex)->text(area.adjusted(-1, -1, 1, 1)).trimmed() + u' ';
        }
        EXPECT_EQ(text.simplified(), spoken[i]);
    }
}

} // namespace
