/*
 * Checks the viewer's audio menu against the edition and the disk: which text it shows and whether
 * its download and stop buttons appear, given the edition's latest version and file size and the
 * package versions present. The tests also cover the menu's two modes, how it behaves while a
 * slice plays, the download button fetching and loading a package, which malformed packages are
 * deleted or kept when the book opens, and which version on disk is loaded. Each test opens the
 * book through the fixture, then drives the menu's actions directly and reads its widgets.
 */
#include "model/Book.h"
#include "tests/viewer/PackageBytes.h"
#include "tests/viewer/SoundtrackFixture.h"
#include "viewer/BookViewerWindowController.h"
#include "viewer/ModPDFView.h"
#include "viewer/NumericTextField.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>

#include <initializer_list>

namespace
{

// The first mode's prompt once a package is on disk, the text shown while a slice plays, and the
// second mode's key hint.
const QString listen = QStringLiteral("Trykk på et framhevet område for å lytte til teksten.");
const QString playing = QStringLiteral("                Trykk på knappen for å stoppe avspillingen.");
const QString hint = QStringLiteral("Marker ønsket tekst. Trykk Ctrl+D for å starte. Trykk Ctrl+Shift+D for å stoppe.");

} // namespace

class SoundtrackMenuTest : public SoundtrackFixture
{
protected:
    // Only these versions of the edition's package are on disk.
    void keepVersions(std::initializer_list<int> versions)
    {
        // Every version's file lives in the folder of version 1's path, so emptying it removes all
        // versions before the wanted ones are written back.
        QDir folder(QFileInfo(soundpackageFile(bokmaal, 1)).path());
        for (const QString& name : folder.entryList(QDir::Files))
            folder.remove(name);
        for (int version : versions)
            writePackage(version, samplePackage());
    }

    void expectMenu(const QString& text, bool download, bool stop)
    {
        EXPECT_EQ(viewer->audioMenuTextField()->text(), text);
        EXPECT_EQ(viewer->audioMenuDownloadButton()->isVisible(), download);
        EXPECT_EQ(viewer->audioMenuStopButton()->isVisible(), stop);
    }
};

TEST_F(SoundtrackMenuTest, TheMenuSaysWhatTheEditionOffersAndWhatIsOnDisk)
{
    ASSERT_NO_FATAL_FAILURE(openWithPackage(samplePackage()));
    viewer->actionAudioButton();
    ASSERT_TRUE(viewer->audioMenu()->isVisible());

    // A latest version or size of zero or less means no speech. The size shows in whole MB rounded
    // up: 1 byte gives 1, 1048576 gives 1, 1048577 gives 2, 2147483647 gives 2048, 5000000 gives
    // 5. A package at the latest version on disk means listening, only older ones mean an update,
    // and one above the latest counts as none.
    struct Case {
        qint32 latest;
        qint32 size;
        std::initializer_list<int> onDisk;
        const char* text;
        bool download;
    } cases[] = {
        { 0, 5000, { 1 }, "Denne boka har ikke innlest tale.", false },
        { 1, 0, { 1 }, "Denne boka har ikke innlest tale.", false },
        { -1, -1, {}, "Denne boka har ikke innlest tale.", false },
        { 1, 1, {}, "Et lydspor er tilgjengelig for denne boka (1 MB).", true },
        { 1, 1048576, {}, "Et lydspor er tilgjengelig for denne boka (1 MB).", true },
        { 1, 1048577, {}, "Et lydspor er tilgjengelig for denne boka (2 MB).", true },
        { 1, 2147483647, {}, "Et lydspor er tilgjengelig for denne boka (2048 MB).", true },
        // Only versions up to the latest count.
        { 2, 5000000, { 3 }, "Et lydspor er tilgjengelig for denne boka (5 MB).", true },
        { 3, 5000000, { 1, 2 }, "En oppdatering av lydsporet er tilgjengelig (5 MB).", true },
        { 2, 5000000, { 2 }, "Trykk på et framhevet område for å lytte til teksten.", false },
        { 2, 5000000, { 1, 2 }, "Trykk på et framhevet område for å lytte til teksten.", false },
    };
    Book* edition = mountainEdition();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SCOPED_TRACE(c.size);
        edition->setLatestElementSetVersion(c.latest);
        edition->setLatestElementSetFilesize(c.size);
        // The edition's fields and the files on disk are both set before the menu refreshes from
        // them.
        keepVersions(c.onDisk);
        viewer->refreshAudioMenu();
        expectMenu(QString::fromUtf8(c.text), c.download, false);

        // The second mode only hints at its keys, whatever the package.
        viewer->audioMenuPopupButton()->setCurrentIndex(1);
        // The handler runs after the index is set; in this mode the menu shows the hint with
        // neither button.
        viewer->actionAudioMenuPopupButtonSelected();
        expectMenu(hint, false, false);
        // Back to the first mode, so the next case is judged in it.
        viewer->audioMenuPopupButton()->setCurrentIndex(0);
        viewer->actionAudioMenuPopupButtonSelected();
    }
}

TEST_F(SoundtrackMenuTest, WhilePlayingTheMenuOffersOnlyStopAndADownloadPressDoesNothing)
{
    ASSERT_NO_FATAL_FAILURE(openWithPackage(samplePackage()));
    // An update is out, so that the download button would show.
    mountainEdition()->setLatestElementSetVersion(2);
    viewer->actionAudioButton();
    // Version 1 is on disk and version 2 is out, so the menu offers the update with its download
    // button.
    expectMenu(QStringLiteral("En oppdatering av lydsporet er tilgjengelig (1 MB)."), true, false);

    // The fourth element is e4 on page 4, the page the fixture opens on, so its slice starts
    // playing.
    view->setActiveContentElement(&elements()[3]);
    ASSERT_NE(viewer->soundtrackAudioPlayer(), nullptr);
    expectMenu(playing, false, true);
    // A download press while a slice plays starts no request, shows no overlay and leaves the
    // player running.
    viewer->actionAudioMenuDownloadButton();
    EXPECT_EQ(viewer->soundpackageServerRequest(), nullptr);
    EXPECT_FALSE(viewer->soundpackageDownloadOverlay()->isVisible());
    EXPECT_TRUE(viewer->soundtrackAudioPlayer()->isPlaying());

    // Stop ends the slice, drops its timer and outline, and the menu returns to offering the
    // update; no package request reached the service at any point.
    viewer->audioMenuStopButton()->click();
    EXPECT_EQ(viewer->soundtrackAudioPlayer(), nullptr);
    EXPECT_EQ(viewer->soundtrackStopTimer(), nullptr);
    EXPECT_FALSE(view->hasActiveContentElement());
    ASSERT_EQ(plays->size(), 1u);
    EXPECT_TRUE(plays->back().stopped);
    expectMenu(QStringLiteral("En oppdatering av lydsporet er tilgjengelig (1 MB)."), true, false);
    EXPECT_TRUE(service->requestsTo(QStringLiteral("/macapp/file/soundpackage")).empty());
}

TEST_F(SoundtrackMenuTest, TheMenuShowsTheBoxesInItsFirstModeAndHoldsThePageFieldWhileOpen)
{
    ASSERT_NO_FATAL_FAILURE(openWithPackage(samplePackage()));
    EXPECT_FALSE(viewer->audioMenu()->isVisible());
    EXPECT_FALSE(view->showContentElements());

    viewer->actionAudioButton();
    EXPECT_TRUE(viewer->audioMenu()->isVisible());
    EXPECT_TRUE(view->showContentElements());
    // While the menu is open the page number field is disabled, and opening it draws the elements'
    // boxes.
    EXPECT_FALSE(viewer->pageNumberTextField()->isEnabled());
    expectMenu(listen, false, false);

    // The second mode stops what plays and hides the boxes.
    view->setActiveContentElement(&elements()[3]);
    viewer->audioMenuPopupButton()->setCurrentIndex(1);
    viewer->actionAudioMenuPopupButtonSelected();
    EXPECT_EQ(viewer->soundtrackAudioPlayer(), nullptr);
    EXPECT_FALSE(view->hasActiveContentElement());
    EXPECT_FALSE(view->showContentElements());
    expectMenu(hint, false, false);

    // Opened again, the menu shows the boxes whatever its mode, and keeps the mode's hint.
    viewer->actionAudioMenuDoneButton();
    // Done hides the menu, enables the page field again and hides the boxes.
    EXPECT_FALSE(viewer->audioMenu()->isVisible());
    EXPECT_TRUE(viewer->pageNumberTextField()->isEnabled());
    EXPECT_FALSE(view->showContentElements());
    viewer->actionAudioButton();
    EXPECT_TRUE(view->showContentElements());
    expectMenu(hint, false, false);

    // Closing the menu clears the active element and stops its slice.
    viewer->audioMenuPopupButton()->setCurrentIndex(0);
    viewer->actionAudioMenuPopupButtonSelected();
    // Back in the first mode a slice plays again, so Done has something to stop.
    view->setActiveContentElement(&elements()[3]);
    ASSERT_NE(viewer->soundtrackAudioPlayer(), nullptr);
    viewer->actionAudioMenuDoneButton();
    EXPECT_EQ(viewer->soundtrackAudioPlayer(), nullptr);
    EXPECT_EQ(viewer->soundtrackStopTimer(), nullptr);
    EXPECT_FALSE(view->hasActiveContentElement());
}

// The package from the menu's download button: fetched from the service, loaded at once, its boxes shown.
TEST_F(SoundtrackMenuTest, TheDownloadButtonFetchesThePackageAndItsRegionsShow)
{
    signIn();
    ASSERT_NO_FATAL_FAILURE(openOnOffsetPage());
    // No package is on disk yet, so nothing is loaded and the menu offers the download.
    EXPECT_EQ(viewer->soundtrackPdfContentElements(), nullptr);
    viewer->actionAudioButton();
    expectMenu(QStringLiteral("Et lydspor er tilgjengelig for denne boka (1 MB)."), true, false);

    viewer->audioMenuDownloadButton()->click();
    // The download completes asynchronously; the wait ends once the fetched package has been
    // loaded.
    ASSERT_TRUE(waitFor([this] { return viewer->soundtrackPdfContentElements() != nullptr; }));
    EXPECT_EQ(fileBytes(soundpackageFile(bokmaal, 1)), samplePackage());
    EXPECT_EQ(viewer->pathToSoundpackage(), soundpackageFile(bokmaal, 1));
    EXPECT_EQ(elements().size(), 4u);
    // Of the package's four elements only e4 lies on page 4.
    ASSERT_EQ(view->pdfContentElementsPerPage().value(QStringLiteral("4")).size(), 1u);
    EXPECT_EQ(view->pdfContentElementsPerPage().value(QStringLiteral("4"))[0]->id, QString("e4"));
    expectMenu(listen, false, false);
}

// What the header and index of the package on disk make of it when the book opens.
TEST_F(SoundtrackMenuTest, APackageWhoseHeaderNamesNoIndexIsDeletedAndOneWithABadIndexStays)
{
    using namespace package_bytes;
    // An index of one element on page 4 and no files, wrapped into packages whose headers differ.
    const QByteArray index = indexJson({ element("a", "4", { "100 300 200 340" }) }, {});
    struct Case {
        const char* name;
        QByteArray bytes;
        bool loads;
        bool kept;
    } cases[] = {
        { "index at 512", withIndex(index), true, true },
        { "index offset 511", withField("511", " " + index), false, false },
        { "index offset equal to the length", withField("600", QByteArray(600 - headerLength, ' ')), false, false },
        { "a file under 512 bytes", withIndex(index).left(300), false, false },
        { "index not JSON", withIndex("{\"pdfContentElements\": [], \"files\": "), false, true },
        { "index without files", withIndex("{\"pdfContentElements\": []}"), false, true },
    };
    // The first case opens the book; each later one overwrites version 1 and reopens, since the
    // package is read when the book opens.
    bool opened = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!opened) {
            ASSERT_NO_FATAL_FAILURE(openWithPackage(c.bytes));
            opened = true;
        } else {
            ASSERT_NO_FATAL_FAILURE(writePackage(1, c.bytes));
            ASSERT_NO_FATAL_FAILURE(reopen());
        }
        EXPECT_EQ(QFile::exists(soundpackageFile(bokmaal, 1)), c.kept);
        EXPECT_EQ(viewer->soundtrackPdfContentElements() != nullptr, c.loads);
        // A loaded package yields elements for exactly one page, page 4.
        EXPECT_EQ(view->pdfContentElementsPerPage().size(), c.loads ? 1 : 0);
        EXPECT_EQ(viewer->pathToSoundpackage().isEmpty(), !c.loads);
        viewer->actionAudioButton();
        // A deleted package is offered again; a kept one counts as there.
        EXPECT_EQ(viewer->audioMenuTextField()->text(),
            c.kept ? listen : QStringLiteral("Et lydspor er tilgjengelig for denne boka (1 MB)."));
    }
}

TEST_F(SoundtrackMenuTest, TheHighestVersionOnDiskLoadsWhileTheMenuOffersTheUpdate)
{
    signIn();
    // Versions 1 and 2 are on disk while 3 is the latest: the viewer loads version 2, the highest
    // present, yet the menu still offers the update.
    mountainEdition()->setLatestElementSetVersion(3);
    ASSERT_NO_FATAL_FAILURE(writePackage(1, samplePackage()));
    ASSERT_NO_FATAL_FAILURE(writePackage(2, packageOf({ element("v2", "4", { "100 300 200 340" }) })));
    ASSERT_NO_FATAL_FAILURE(openOnOffsetPage());
    EXPECT_EQ(viewer->pathToSoundpackage(), soundpackageFile(bokmaal, 2));
    ASSERT_EQ(elements().size(), 1u);
    EXPECT_EQ(elements()[0].id, QString("v2"));
    viewer->actionAudioButton();
    expectMenu(QStringLiteral("En oppdatering av lydsporet er tilgjengelig (1 MB)."), true, false);
}
