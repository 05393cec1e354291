#include "app/AppDelegate.h"
#include "app/StateManager.h"
#include "model/Book.h"
#include "model/Product.h"
#include "model/User.h"
#include "platform/Settings.h"
#include "platform/store/ObjectContext.h"
#include "tests/support/AlertWatcher.h"
#include "tests/support/RawHttpServer.h"
#include "tests/support/RawPdf.h"
#include "tests/viewer/ViewerFixture.h"
#include "tools/standin/XmlElement.h"
#include "viewer/BookViewerWindowController.h"
#include "viewer/ModPDFView.h"
#include "windows/MainWindowWindowController.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QToolButton>

namespace {

const QString bookAddressPath = QStringLiteral("/macapp/file/book");
const QString bookFilePath = QStringLiteral("/files/books/1011.pdf");

} // namespace

class BookDownloadTest : public ViewerFixture {
protected:
    // Starts the chooser's first edition of the mountain book (1011) and returns once the window has
    // gone back to its chooser or shows the book.
    BookViewerWindowController* startAndWait()
    {
        BookViewerWindowController* viewer = openChooser(mountain);
        viewer->startDownloadButton()->click();
        // EXPECT rather than ASSERT, since a gtest ASSERT cannot be used in a function that
        // returns a value; callers check the outcome themselves.
        EXPECT_TRUE(waitFor([viewer] { return viewer->pdfDocument() || viewer->startDownloadButton()->isEnabled(); }));
        return viewer;
    }
};

TEST_F(BookDownloadTest, AMissingBookIsDownloadedByteForByteMarkedAndOpened)
{
    signIn();
    // A leftover of an earlier attempt, longer than the book, is written over.
    QFile stray(partialFile(1011));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    // 300000 bytes of 'x', so any bytes left past the book's end would show in the byte comparison
    // below.
    stray.write(QByteArray(300000, 'x'));
    stray.close();

    Book* edition = productWithID(mountain)->mostRecentlyUsedBook();
    BookViewerWindowController* viewer = openChooser(mountain);
    // Nothing is loading before the start, so the label is hidden.
    EXPECT_EQ(viewer->loadingLabel()->isVisible(), false);
    viewer->startDownloadButton()->click();
    // While the download runs, the start button and the edition menu are disabled and the progress
    // bar shows.
    EXPECT_FALSE(viewer->startDownloadButton()->isEnabled());
    EXPECT_FALSE(viewer->chooseLanguagePopupButton()->isEnabled());
    EXPECT_TRUE(viewer->downloadProgressIndicator()->isVisible());
    ASSERT_TRUE(waitFor([viewer] { return viewer->pdfDocument() != nullptr; }));

    // The saved file equals the catalogue's bytes exactly, and no partial file remains.
    EXPECT_EQ(fileBytes(bookFile(1011)), catalogueBook(1011));
    EXPECT_FALSE(QFile::exists(partialFile(1011)));
    EXPECT_TRUE(edition->downloaded());
    EXPECT_EQ(viewer->loadingLabel()->text(), QString("Laster... 100%"));
    EXPECT_TRUE(viewer->pdfView()->isVisible());
    EXPECT_FALSE(viewer->chooseLanguageView()->isVisible());
    // Exactly one address request is sent, and it names book 1011.
    ASSERT_EQ(service->requestsTo(bookAddressPath).size(), 1u);
    EXPECT_EQ(service->requestsTo(bookAddressPath)[0].formValue("book_id"), QString("1011"));
}

TEST_F(BookDownloadTest, ABodyWithoutAnnouncedLengthShowsNoPercentageAndArrivesWhole)
{
    signIn();
    const QByteArray pdf = catalogueBook(1011);
    // No Content-Length header, and Connection: close, so only the server closing the connection
    // marks the end of the body.
    RawHttpServer server("HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\nConnection: close\r\n\r\n" + pdf);
    scriptBookAddress(server.url("/bok.pdf"));
    BookViewerWindowController* viewer = startAndWait();
    ASSERT_NE(viewer->pdfDocument(), nullptr);
    EXPECT_EQ(fileBytes(bookFile(1011)), pdf);
    // -1 is kept as the expected length when none was announced. The label then stays at 0% and
    // the bar at 0, even though the whole file arrived.
    EXPECT_EQ(viewer->pdfDownloadExpectedContentLength(), -1);
    EXPECT_EQ(viewer->loadingLabel()->text(), QString("Laster... 0%"));
    EXPECT_EQ(viewer->downloadProgressIndicator()->value(), 0);
}

TEST_F(BookDownloadTest, ProgressShowsTruncatedPercentagesAndTheBarStaysWithinItsRange)
{
    signIn();
    BookViewerWindowController* viewer = openChooser(mountain);
    struct Case {
        qint64 expected;
        quint64 received;
        QString label;
        int bar;
    };
    // Each case gives the announced length, the bytes received, the label and the bar value. 1676
    // of 4000 is 41.9%, shown as 41 because the percentage is truncated. 4100 of 4000 is 102.5%,
    // shown as 102 while the bar stops at its maximum of 100. An announced length of -1 or 0 shows
    // 0%.
    const std::vector<Case> cases = {
        {4000, 1000, "Laster... 25%", 25}, {4000, 1676, "Laster... 41%", 41}, {4000, 4100, "Laster... 102%", 100},
        {-1, 5000, "Laster... 0%", 0},     {0, 5000, "Laster... 0%", 0},
    };
    for (const Case& c : cases) {
        viewer->pdfDownloadDidReceiveResponse(c.expected);
        // The data arrives in two chunks, 838 and 838 for 1676, to show that the count adds up
        // across calls.
        viewer->pdfDownloadDidReceiveDataOfLength(c.received / 2);
        viewer->pdfDownloadDidReceiveDataOfLength(c.received - c.received / 2);
        EXPECT_EQ(viewer->loadingLabel()->text(), c.label);
        EXPECT_EQ(viewer->downloadProgressIndicator()->value(), c.bar);
    }
    // A second response starts the count again.
    viewer->pdfDownloadDidReceiveResponse(1000);
    // The received count goes back to 0 on the new response.
    EXPECT_EQ(viewer->pdfDownloadReceivedLength(), 0);
    EXPECT_EQ(viewer->loadingLabel()->text(), QString("Laster... 0%"));
}

TEST_F(BookDownloadTest, EveryFailureEndsInTheChooserWithItsMessageItsDetailsAndNoBookFile)
{
    signIn();
    const QByteArray pdf = catalogueBook(1011);
    // The server announces the full length but sends only the first half, so the transfer ends
    // early.
    RawHttpServer cutShort(RawHttpServer::withLength(pdf.left(pdf.size() / 2), pdf.size()));
    // A redirect to a file: URL, with an empty body.
    RawHttpServer toAFile("HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n");
    // A server is started only to get a port and is then closed, so nothing listens on that port.
    RawHttpServer closed{QByteArray()};
    const quint16 closedPort = closed.serverPort();
    closed.close();
    // The settings are kept so each case can start from them, because one case points the service
    // at the closed port.
    const platform::Settings settings = platform::Settings::current();

    const QString later = QStringLiteral("\nPrøv igjen senere.");
    const QString notDelivered = "Tjenesten kunne ikke levere boka." + later;
    const QString noAddress = "Tjenesten oppga ingen adresse som boka kan lastes ned fra." + later;
    const QString notABook = QStringLiteral("Fila fra tjenesten var ikke en bok.\nPrøv igjen senere. Skjer det igjen, "
                                            "kan du ta kontakt med kundestøtte via Hjelp-menyen i biblioteket.");
    const QString noConnection
        = QStringLiteral("Kunne ikke koble til serveren.\nKontroller at du har tilgang til internett, og prøv igjen.");
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString alert;
        // What the detail button shows, or how it starts when `detailStart` is set.
        QString detail;
        bool detailStart = false;
    };
    // Each case breaks one stage. The address request fails by refusal, closed port, HTTP status,
    // or no or unusable address. The file request fails by status, a cut-short body, a redirect or
    // no server. The PDF check fails when %PDF- is not at the start. "<html>Feil</html>" is 6 + 4
    // + 7 = 17 bytes, hence "17 byte".
    const std::vector<Case> cases = {
        { "refused", [&] { scriptBookRefusal("Boka er <b>ikke</b> tilgjengelig."); },
            "Det oppstod en feil.\nBoka er <b>ikke</b> tilgjengelig.", "" },
        { "refused without a reason", [&] { scriptBookRefusal(""); },
            "Det oppstod en feil.\nTjenesten oppga ingen grunn. Prøv igjen senere.", "" },
        { "the service's port closed",
            [&] {
                platform::Settings closedService = settings;
                // Points the service's base address at the closed port, so the address request
                // itself cannot connect.
                closedService.serverBaseUrl = QStringLiteral("http://127.0.0.1:%1").arg(closedPort);
                platform::Settings::replace(closedService);
            },
            noConnection, "QNetworkReply-feil 1: ", true },
        { "status 500", [&] { service->scriptStatus(bookAddressPath, 500); }, notDelivered,
            "LesoraErrorDomain-feil 102: Tjenesten svarte med HTTP-status 500." },
        { "404 with an answer on the address",
            [&] {
                // The 404 status outweighs a success body, so the answer counts as a failed
                // delivery.
                service->script(bookAddressPath, standin::Answer { 404, "text/xml", "<response success=\"1\"/>", {} });
            },
            notDelivered, "LesoraErrorDomain-feil 102: Tjenesten svarte med HTTP-status 404." },
        { "no address", [&] { service->script(bookAddressPath, standin::Answer::xml("<response success=\"1\"/>")); },
            noAddress, "LesoraErrorDomain-feil 106." },
        { "a file address", [&] { scriptBookAddress("file:///etc/passwd"); }, noAddress,
            "LesoraErrorDomain-feil 106." },
        { "a relative address", [&] { scriptBookAddress("/files/books/1011.pdf"); }, noAddress,
            "LesoraErrorDomain-feil 106." },
        { "404 with a body", [&] { service->script(bookFilePath, standin::Answer::text(404, "Ikke funnet.")); },
            notDelivered, "FileDownload-feil 404: Nedlastingen mislyktes: tjenesten svarte med HTTP-status 404." },
        { "500 on the file", [&] { service->scriptStatus(bookFilePath, 500); }, notDelivered,
            "FileDownload-feil 500: Nedlastingen mislyktes: tjenesten svarte med HTTP-status 500." },
        { "a body cut short", [&] { scriptBookAddress(cutShort.url("/bok.pdf")); },
            "Nedlastingen av boka ble avbrutt før hele fila var mottatt.\nPrøv igjen.",
            "FileDownload-feil 2: Nedlastingen ble avbrutt før hele fila var mottatt (", true },
        { "a redirect to a file", [&] { scriptBookAddress(toAFile.url("/bok.pdf")); },
            "Nedlastingen ble stoppet fordi den ble sendt videre til en adresse som ikke er tillatt." + later,
            "FileDownload-feil 1: Nedlastingen ble sendt videre til en adresse som ikke er tillatt: "
            "file:///etc/passwd" },
        { "no server", [&] { scriptBookAddress(QStringLiteral("http://127.0.0.1:%1/bok.pdf").arg(closedPort)); },
            noConnection, "QNetworkReply-feil 1: ", true },
        { "an HTML page",
            [&] { service->script(bookFilePath, standin::Answer::file("application/pdf", "<html>Feil</html>")); },
            notABook, "Fila på 17 byte begynner ikke som et PDF-dokument (%PDF-)." },
        { "a header too far in",
            [&] {
                // 1024 spaces in front of a valid PDF push %PDF- away from the start, so the check
                // fails; the detail counts all pdf.size() + 1024 bytes.
                service->script(bookFilePath, standin::Answer::file("application/pdf", QByteArray(1024, ' ') + pdf));
            },
            notABook,
            QStringLiteral("Fila på %1 byte begynner ikke som et PDF-dokument (%PDF-).").arg(pdf.size() + 1024) },
        { "an empty file", [&] { service->script(bookFilePath, standin::Answer::file("application/pdf", {})); },
            notABook, "Fila på 0 byte begynner ikke som et PDF-dokument (%PDF-)." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Scripts and settings are reset before each case so an earlier case cannot leak into this
        // one.
        service->clearScripts();
        platform::Settings::replace(settings);
        c.arrange();
        AlertWatcher alerts;
        BookViewerWindowController* viewer = startAndWait();
        ASSERT_TRUE(waitForChooser(viewer));
        EXPECT_EQ(viewer->pdfDocument(), nullptr);
        ASSERT_EQ(alerts.count(), 1);
        EXPECT_EQ(alerts.texts()[0].toStdString(), c.alert.toStdString());
        const QString detail = alerts.details()[0];
        // For connection errors and cut-short bodies only the start of the detail is fixed, and
        // more text must follow it.
        if (c.detailStart)
            EXPECT_TRUE(detail.startsWith(c.detail) && detail.size() > c.detail.size()) << detail.toStdString();
        else
            EXPECT_EQ(detail.toStdString(), c.detail.toStdString());
        // The details button is expected only when the case has a detail text.
        QStringList buttons { "OK" };
        if (!c.detail.isEmpty())
            buttons.append(QStringLiteral("Vis detaljer…"));
        EXPECT_EQ(alerts.buttons()[0], buttons);
        // Whatever failed, no book or partial file remains and the edition is not marked
        // downloaded.
        EXPECT_FALSE(QFile::exists(bookFile(1011)));
        EXPECT_FALSE(QFile::exists(partialFile(1011)));
        EXPECT_FALSE(productWithID(mountain)->mostRecentlyUsedBook()->downloaded());
        EXPECT_TRUE(viewer->chooseLanguagePopupButton()->isEnabled());
        // Closing each window gives the next case a fresh chooser.
        viewer->performClose();
    }

    // After a failure the start button asks for the address anew, and now the book arrives.
    platform::Settings::replace(settings);
    service->clearScripts();
    service->clearRequests();
    // clearRequests above makes the request count belong to this attempt alone.
    BookViewerWindowController* viewer = startAndWait();
    ASSERT_NE(viewer->pdfDocument(), nullptr);
    EXPECT_EQ(service->requestsTo(bookAddressPath).size(), 1u);
}

TEST_F(BookDownloadTest, ASlowDownloadGoesOnUnderAnAlertLongerThanTheSilenceTimeOutAndTheBookOpensAfterIt)
{
    signIn();
    platform::Settings settings = platform::Settings::current();
    settings.downloadSilenceTimeout = 2;
    platform::Settings::replace(settings);
    // The silence time-out of 2 seconds, as 2000 ms.
    const qint64 silence = settings.downloadSilenceTimeout * 1000;
    // A one-page book whose file is far larger than what the connection holds unread.
    QByteArray padding(24 * 1024 * 1024, Qt::Uninitialized);
    // Seeded with 3, so every run sends the same file; fillRange takes a count of quint32 words,
    // the byte size divided by 4.
    QRandomGenerator(3).fillRange(reinterpret_cast<quint32*>(padding.data()), padding.size() / 4);
    const QByteArray pdf = rawPdf({ "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>",
        "<< /Length " + QByteArray::number(padding.size()) + " >>\nstream\n" + padding + "\nendstream" });
    // The server announces the full length of the file.
    RawHttpServer slow(RawHttpServer::withLength(pdf, pdf.size()));
    slow.pace(256 * 1024, 10);
    scriptBookAddress(slow.url("/bok.pdf"));

    BookViewerWindowController* viewer = openChooser(mountain);
    viewer->startDownloadButton()->click();
    // The wait ensures the server has the request, so the download is under way before the alert
    // opens.
    ASSERT_TRUE(waitFor([&] { return slow.requestCount() == 1; }));

    // The library's sign-out question stays open for longer than the time-out, and until the server has sent
    // the whole file; then it is answered "Avbryt".
    AlertWatcher alerts;
    alerts.answerWith(QStringLiteral("Avbryt"));
    // It stays -1 unless the callback runs, so a callback that never ran fails the size check.
    qint64 partialSizeWhenAnswered = -1;
    QString labelWhenAnswered;
    // The body runs while the alert is shown. It waits until the whole file is sent and more than
    // twice the time-out, over 4000 ms, has passed, with a 60-second limit.
    alerts.whileShown([&] {
        QElapsedTimer held;
        held.start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return slow.answersSent() == 1 && held.elapsed() > 2 * silence; }, 60000));
        partialSizeWhenAnswered = QFileInfo(partialFile(1011)).size();
        labelWhenAnswered = viewer->loadingLabel()->text();
    });
    // The sign-out action raises the question that the watcher answers with Avbryt.
    mainWindow()->actionLogoutMenuButton();
    ASSERT_EQ(alerts.count(), 1);
    // The file arrived while the alert was up; the window heard of it only afterwards.
    EXPECT_EQ(partialSizeWhenAnswered, pdf.size());
    EXPECT_EQ(labelWhenAnswered, QString("Laster... 0%"));

    ASSERT_TRUE(waitFor([viewer] { return viewer->pdfDocument() != nullptr; }));
    EXPECT_TRUE(fileBytes(bookFile(1011)) == pdf);
    EXPECT_EQ(viewer->loadingLabel()->text(), QString("Laster... 100%"));
    EXPECT_TRUE(viewer->pdfView()->isVisible());
    // Only the sign-out question was shown; no further alert followed.
    EXPECT_EQ(alerts.count(), 1);
}

TEST_F(BookDownloadTest, ClosingWhileTheAddressIsAskedForOrTheFileArrivesLeavesNothingAndHearsNothing)
{
    signIn();
    // Runs once with the address request held and once with the file request held.
    for (const QString& held : {bookAddressPath, bookFilePath}) {
        SCOPED_TRACE(held.toStdString());
        service->clearRequests();
        // hold keeps requests to that path unanswered until release.
        service->hold(held);
        AlertWatcher alerts;
        BookViewerWindowController* viewer = openChooser(mountain);
        // The QPointer becomes null once the controller is destroyed, which shows the window is
        // really gone after the deferred deletions.
        QPointer<BookViewerWindowController> alive(viewer);
        viewer->startDownloadButton()->click();
        ASSERT_TRUE(waitFor([&] { return service->heldCount(held) == 1; }));
        QCoreApplication::processEvents();
        viewer->performClose();
        EXPECT_TRUE(mainWindow()->bookViewerWindowControllers().empty());
        service->release(held);
        // Gives the released answer time to reach the closed window, which must ignore it.
        QTest::qWait(300);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(alive.isNull());
        EXPECT_EQ(alerts.count(), 0);
        EXPECT_FALSE(QFile::exists(bookFile(1011)));
        EXPECT_FALSE(QFile::exists(partialFile(1011)));
        EXPECT_FALSE(productWithID(mountain)->mostRecentlyUsedBook()->downloaded());
        // With the address held, its answer came after the close, so no file request may follow.
        if (held == bookAddressPath) {
            EXPECT_TRUE(service->requestsTo(bookFilePath).empty());
        }
    }
}

TEST_F(BookDownloadTest, TheEditionBeingDownloadedKeepsItsFileWhenTheCurrentEditionChangesMeanwhile)
{
    signIn();
    Product* product = productWithID(aurora);
    Book* bokmaal = nullptr;
    Book* english = nullptr;
    // The conditional picks which pointer is assigned: 1031 goes to bokmaal, any other book to
    // english.
    for (Book* book : product->books())
        (book->dbid() == 1031 ? bokmaal : english) = book;
    // Bokmål was used more recently, so the chooser starts on it.
    bokmaal->setLastUsed(10);
    english->setLastUsed(5);
    const QString filePath = QStringLiteral("/files/books/1031.pdf");
    service->hold(filePath);
    BookViewerWindowController* viewer = openChooser(aurora);
    ASSERT_EQ(viewer->chooseLanguagePopupButton()->currentText(), QString("Bokmål"));
    viewer->startDownloadButton()->click();
    ASSERT_TRUE(waitFor([&] { return service->heldCount(filePath) == 1; }));
    // The library's edit mode makes the other edition current while the file is on its way.
    english->setLastUsed(bokmaal->lastUsed() + 100);
    service->release(filePath);
    ASSERT_TRUE(waitFor([viewer] { return viewer->pdfDocument() != nullptr; }));
    EXPECT_EQ(fileBytes(bookFile(1031)), catalogueBook(1031));
    // Nothing is fetched for 1032.
    EXPECT_FALSE(QFile::exists(bookFile(1032)));
    EXPECT_TRUE(bokmaal->downloaded());
    EXPECT_FALSE(english->downloaded());
    EXPECT_EQ(viewer->book(), bokmaal);

    // The page read goes to the edition shown, too.
    ASSERT_TRUE(waitFor([viewer] { return viewer->currentPageNumber() == 1; }));
    viewer->gotoPageNumber(5);
    viewer->performClose();
    // The page read is stored on the edition shown, not on the one made current.
    EXPECT_EQ(bokmaal->currentPage(), 5);
    EXPECT_EQ(english->currentPage(), 0);
}

TEST_F(BookDownloadTest, TheBookAndTheSoundtrackAreThoseOfTheEditionReadWhenAnotherBecomesCurrent)
{
    // The other edition has a package of its own, which the service would hand out if asked for it.
    standin::CatalogProduct catalogued = *service->catalog().product(mountain);
    for (standin::CatalogBook& book : catalogued.books)
        if (book.id == 1012) {
            book.soundtrackVersion = 1;
            // Its package is the first book's plus two newlines, so its bytes differ and a
            // download of the wrong package would be caught.
            book.soundtrack = catalogued.books[0].soundtrack + QByteArray("\n\n");
        }
    service->catalog().add(catalogued);
    signIn();
    Book* read = nullptr;
    Book* other = nullptr;
    for (Book* book : productWithID(mountain)->books())
        (book->dbid() == 1011 ? read : other) = book;
    read->setLastUsed(10);
    other->setLastUsed(5);
    // 1012 now has a package version of its own, 1.
    ASSERT_EQ(other->latestElementSetVersion(), 1);

    // A first attempt that the service refuses leaves the window on its chooser, reading the Bokmål edition.
    scriptBookRefusal(QStringLiteral("Prøv igjen."));
    AlertWatcher alerts;
    BookViewerWindowController* viewer = startAndWait();
    ASSERT_TRUE(waitForChooser(viewer));
    ASSERT_EQ(viewer->book(), read);
    // Cleared so the request checks below only see the retry.
    service->clearScripts();
    service->clearRequests();

    // The library's edit mode makes the other edition current meanwhile.
    other->setLastUsed(read->lastUsed() + 100);
    // Starts the download directly; the address request it sends still names 1011, the edition
    // read.
    viewer->beginPDFDownload(QUrl::fromLocalFile(bookFile(1011)));
    ASSERT_TRUE(waitFor([viewer] { return viewer->pdfDocument() != nullptr; }));
    ASSERT_EQ(service->requestsTo(bookAddressPath).size(), 1u);
    EXPECT_EQ(service->requestsTo(bookAddressPath)[0].formValue("book_id"), QString("1011"));
    EXPECT_EQ(fileBytes(bookFile(1011)), catalogueBook(1011));
    EXPECT_FALSE(QFile::exists(bookFile(1012)));

    // The audio menu offers the package of the edition read, and that is the one that arrives.
    viewer->audioButton()->click();
    ASSERT_TRUE(viewer->audioMenuDownloadButton()->isVisible());
    viewer->audioMenuDownloadButton()->click();
    ASSERT_TRUE(waitFor([viewer] { return viewer->soundpackageDownloadOverlay()->isHidden(); }));
    const auto asked = service->requestsTo(QStringLiteral("/macapp/file/soundpackage"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].formValue("book_id"), QString("1011"));
    EXPECT_EQ(fileBytes(soundpackageFile(1011, 1)), service->catalog().book(1011)->soundtrack);
    EXPECT_FALSE(QFile::exists(soundpackageFile(1012, 1)));
    // The single alert is the refusal from the first attempt.
    EXPECT_EQ(alerts.count(), 1);
    // The edition made current got no page read.
    EXPECT_EQ(other->currentPage(), 0);
}

TEST_F(BookDownloadTest, TheSoundtrackPackageArrivesUnderItsVersionedNameWithItsProgressText)
{
    signIn();
    BookViewerWindowController* viewer = openBook(mountain);
    ASSERT_NE(viewer, nullptr);
    Book* edition = viewer->book();
    ASSERT_EQ(edition->latestElementSetVersion(), 1);
    // Version 1 maps to a local file named by book id 1011 and version 1.
    const QUrl destination = productWithID(mountain)->soundpackageURLWithVersion(1);
    EXPECT_EQ(destination.toLocalFile(), soundpackageFile(1011, 1));

    // The overlay shows while the package is fetched and hides when it is done.
    viewer->beginSoundpackageDownload(destination);
    EXPECT_TRUE(viewer->soundpackageDownloadOverlay()->isVisible());
    ASSERT_TRUE(waitFor([viewer] { return viewer->soundpackageDownloadOverlay()->isHidden(); }));
    EXPECT_EQ(fileBytes(soundpackageFile(1011, 1)), service->catalog().book(1011)->soundtrack);
    // No .partial file is left next to it.
    EXPECT_FALSE(QFile::exists(soundpackageFile(1011, 1) + ".partial"));
    EXPECT_EQ(viewer->audioMenuDownloadTextField()->text(), QString("Henter lydspor... 100%"));
    EXPECT_EQ(viewer->audioMenuDownloadProgressIndicator()->value(), 100);
    // The product records which package version it now has.
    EXPECT_EQ(productWithID(mountain)->soundpackageVersionDownloaded(), 1);
}

TEST_F(BookDownloadTest, EachFailureOfTheSoundtrackSaysWhatHappenedToTheSoundtrack)
{
    signIn();
    BookViewerWindowController* viewer = openBook(mountain);
    ASSERT_NE(viewer, nullptr);
    const QString addressPath = QStringLiteral("/macapp/file/soundpackage");
    const QString packagePath = QStringLiteral("/files/soundtracks/1011-v1.pkg");
    const QByteArray package = service->catalog().book(1011)->soundtrack;
    RawHttpServer cutShort(RawHttpServer::withLength(package.left(package.size() / 2), package.size()));
    // Scripts the address answer as a success response whose url element holds the given address.
    const auto scriptAddress = [&](const QString& url) {
        service->script(addressPath,
            standin::Answer::xml(standin::XmlElement(QStringLiteral("response"))
                                     .attribute(QStringLiteral("success"), QStringLiteral("1"))
                                     .child(QStringLiteral("url"), url)
                                     .document()));
    };
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString alert;
        // How what the detail button shows starts.
        QString detail;
    };
    // Address failures give codes 102 and 108. Package failures give the download's own error.
    // Each alert names the soundtrack rather than the book.
    const std::vector<Case> cases = {
        { "status 500", [&] { service->scriptStatus(addressPath, 500); },
            "Tjenesten kunne ikke levere lydsporet.\nPrøv igjen senere.",
            "LesoraErrorDomain-feil 102: Tjenesten svarte med HTTP-status 500." },
        { "no address", [&] { service->script(addressPath, standin::Answer::xml("<response success=\"1\"/>")); },
            "Tjenesten oppga ingen adresse som lydsporet kan lastes ned fra.\nPrøv igjen senere.",
            "LesoraErrorDomain-feil 108." },
        { "404 on the package", [&] { service->script(packagePath, standin::Answer::text(404, "Ikke funnet.")); },
            "Tjenesten kunne ikke levere lydsporet.\nPrøv igjen senere.",
            "FileDownload-feil 404: Nedlastingen mislyktes: tjenesten svarte med HTTP-status 404." },
        { "a body cut short", [&] { scriptAddress(cutShort.url("/lyd.pkg")); },
            "Nedlastingen av lydsporet ble avbrutt før hele fila var mottatt.\nPrøv igjen.",
            "FileDownload-feil 2: Nedlastingen ble avbrutt før hele fila var mottatt (" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service->clearScripts();
        c.arrange();
        AlertWatcher alerts;
        viewer->beginSoundpackageDownload(productWithID(mountain)->soundpackageURLWithVersion(1));
        // Waits for both the alert and the hidden overlay, since a failure ends the overlay too.
        ASSERT_TRUE(waitFor([&] { return alerts.count() == 1 && viewer->soundpackageDownloadOverlay()->isHidden(); }));
        EXPECT_EQ(alerts.texts()[0].toStdString(), c.alert.toStdString());
        // Only the start is compared, since the cut-short detail goes on after "(".
        EXPECT_TRUE(alerts.details()[0].startsWith(c.detail)) << alerts.details()[0].toStdString();
        EXPECT_FALSE(QFile::exists(soundpackageFile(1011, 1)));
        EXPECT_FALSE(QFile::exists(soundpackageFile(1011, 1) + ".partial"));
    }
}

// Signed out elsewhere (or the key expired): the service no longer knows the key and asks for a new sign-in. The
// alert says so and how to sign in again, with the service's answer behind the detail button; nothing is left
// on disk and the window goes back as after any refusal.
TEST_F(BookDownloadTest, WhenTheServiceNoLongerKnowsTheSessionTheAlertSaysHowToSignInAgain)
{
    signIn();
    BookViewerWindowController* reading = openBook(mountain);
    ASSERT_NE(reading, nullptr);
    ASSERT_TRUE(service->accounts().endKey(demoUserId, delegate->stateManager()->loggedInUser()->apiAccessKey()));
    const QString signInAgain
        = QStringLiteral("\nLogg inn på nytt: velg «Logg ut…» i Konto-menyen i biblioteket, og logg deretter inn "
                         "igjen med e-postadressen og passordet ditt eller med Feide. Prøv så igjen.");
    const QString detail = QStringLiteral("Tjenesten avviste forespørselen om nedlastingsadressen og ba om ny "
                                          "innlogging (forcelogout=\"1\"). Tjenesten svarte: «Du er ikke logget inn.»");
    struct Case {
        const char* name;
        std::function<bool()> start;
        QString text;
        QString file;
    };
    // Set inside the first case's start and checked after the loop.
    BookViewerWindowController* choosing = nullptr;
    // The book case uses the aurora chooser rather than the open mountain viewer, so the file
    // checked is 1031's.
    const Case cases[] = {
        { "the book",
            [&] {
                choosing = openChooser(aurora);
                choosing->startDownloadButton()->click();
                return waitForChooser(choosing);
            },
            "Du er ikke lenger logget inn hos tjenesten, så boka kan ikke lastes ned.", bookFile(1031) },
        { "the soundtrack",
            [&] {
                reading->beginSoundpackageDownload(productWithID(mountain)->soundpackageURLWithVersion(1));
                return waitFor([&] { return reading->soundpackageDownloadOverlay()->isHidden(); });
            },
            "Du er ikke lenger logget inn hos tjenesten, så lydsporet kan ikke lastes ned.",
            soundpackageFile(1011, 1) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlertWatcher alerts;
        // start returns whether the window reached its end state in time.
        ASSERT_TRUE(c.start());
        ASSERT_EQ(alerts.count(), 1);
        EXPECT_EQ(alerts.texts()[0].toStdString(), (c.text + signInAgain).toStdString());
        EXPECT_EQ(alerts.details()[0].toStdString(), detail.toStdString());
        EXPECT_EQ(alerts.buttons()[0], QStringList({ "OK", "Vis detaljer…" }));
        EXPECT_FALSE(QFile::exists(c.file));
        EXPECT_FALSE(QFile::exists(c.file + ".partial"));
    }
    // The aurora window is back on its chooser with no document.
    EXPECT_EQ(choosing->pdfDocument(), nullptr);
    EXPECT_TRUE(choosing->chooseLanguagePopupButton()->isEnabled());
}

TEST_F(BookDownloadTest, CancellingTheSoundtrackWhileItsAddressIsAskedForSendsNoDownload)
{
    signIn();
    BookViewerWindowController* viewer = openBook(mountain);
    ASSERT_NE(viewer, nullptr);
    const QString addressPath = QStringLiteral("/macapp/file/soundpackage");
    // The address request is held so the cancel comes before any answer.
    service->hold(addressPath);
    AlertWatcher alerts;
    // A marker text that the cancel must leave as it is, showing no progress text was written.
    viewer->audioMenuDownloadTextField()->setText(QStringLiteral("før"));
    viewer->beginSoundpackageDownload(productWithID(mountain)->soundpackageURLWithVersion(1));
    ASSERT_TRUE(waitFor([&] { return service->heldCount(addressPath) == 1; }));
    viewer->actionAudioMenuCancelDownloadButton();
    EXPECT_TRUE(viewer->soundpackageDownloadOverlay()->isHidden());
    // Cancelling drops the pending server request.
    EXPECT_EQ(viewer->soundpackageServerRequest(), nullptr);
    service->release(addressPath);
    // Time for the released answer to arrive, which must not start the package download.
    QTest::qWait(300);
    EXPECT_TRUE(service->requestsTo("/files/soundtracks/1011-v1.pkg").empty());
    EXPECT_EQ(alerts.count(), 0);
    EXPECT_FALSE(QFile::exists(soundpackageFile(1011, 1)));
    EXPECT_EQ(viewer->audioMenuDownloadTextField()->text(), QString("før"));
}

TEST_F(BookDownloadTest, StartingTwiceWhileTheFileArrivesIsABrokenRule)
{
    signIn();
    service->hold(bookFilePath);
    BookViewerWindowController* viewer = openChooser(mountain);
    viewer->startDownloadButton()->click();
    ASSERT_TRUE(waitFor([&] { return service->heldCount(bookFilePath) == 1; }));
    QCoreApplication::processEvents();
    // A download object exists while the file request is held.
    ASSERT_NE(viewer->pdfDownload(), nullptr);
    // A second start while one is running throws std::logic_error.
    EXPECT_THROW(viewer->beginPDFDownload(QUrl::fromLocalFile(bookFile(1011))), std::logic_error);
    // The window closes first and the held request is released afterwards, so its answer arrives
    // after the window is gone.
    viewer->performClose();
    service->release(bookFilePath);
}
