#include "app/FileManager.h"
#include "model/Product.h"
#include "tests/viewer/ViewerFixture.h"
#include "viewer/BookViewerWindowController.h"
#include "platform/pdf/RenderService.h"
#include "viewer/ModPDFView.h"

#include <QFile>
#include <QPixmap>
#include <QTest>

// Saves the viewer window in its chooser, in fit page on the page with the offset crop box, and in fit
// width, for a person to look at.
TEST_F(ViewerFixture, ViewerWindowScreenshots)
{
    signIn();
    ASSERT_TRUE(waitFor([this] {
        return QFile::exists(
            delegate->fileManager()->productImageFileURL(productWithID(mountain), "hi").toLocalFile());
    }));
    BookViewerWindowController* viewer = openChooser(mountain);
    viewer->window()->resize(760, 860);
    QTest::qWait(200);
    const auto save = [&](const char* name) {
        const QString path = QStringLiteral(LESORA_BUILD_DIR "/") + QLatin1String(name);
        ASSERT_TRUE(viewer->window()->grab().save(path));
        std::printf("%s\n", qPrintable(path));
    };
    save("viewer-chooser.png");

    viewer->performClose();
    viewer = openBook(mountain);
    ASSERT_NE(viewer, nullptr);
    viewer->window()->resize(760, 860);
    waitPast(450);
    viewer->gotoPageNumber(4);
    ASSERT_TRUE(waitFor([viewer] { return viewer->pdfView()->renderService()->outstanding() == 0; }));
    QTest::qWait(100);
    save("viewer-page.png");

    viewer->actionFitPageWidth();
    ASSERT_TRUE(waitFor([viewer] { return viewer->pdfView()->renderService()->outstanding() == 0; }));
    QTest::qWait(100);
    save("viewer-fit-width.png");
}
