// Synchronisation answers built to take memory: floods of empty elements and of minimal products. Each
// must end the synchronisation, leave the library as it was and the window usable. The memory they
// take is shown by bench/bench_hostile.
#include "app/StateManager.h"
#include "model/Book.h"
#include "model/Product.h"
#include "model/User.h"
#include "platform/store/ObjectContext.h"
#include "server/SyncAnswerReader.h"
#include "server/SyncManager.h"
#include "tests/support/LibraryFixture.h"
#include "windows/MainWindowWindowController.h"

#include <QPushButton>
#include <QTest>

namespace
{

const QString syncPath = QStringLiteral("/macapp/xml/sync");

QByteArray repeated(const QByteArray& piece, qsizetype count)
{
    QByteArray out;
    out.reserve(piece.size() * count);
    for (qsizetype i = 0; i < count; ++i)
        out += piece;
    return out;
}

class HostileSyncAnswerTest : public LibraryFixture
{
protected:
    // The user's products and books as ids, and the number of rows of each kind in the store.
    QString library() const
    {
        QStringList lines;
        for (const Product* product : mainWindow()->products()) {
            QStringList books;
            for (const Book* book : product->books())
                books << QString::number(book->dbid());
            books.sort();
            lines << QStringLiteral("P%1 %2").arg(product->dbid()).arg(books.join(u','));
        }
        platform::ObjectContext* context = delegate->managedObjectContext();
        lines << QStringLiteral("rows %1 %2")
                     .arg(context->fetch(Product::entityName).size())
                     .arg(context->fetch(Book::entityName).size());
        return lines.join(u'\n');
    }
};

TEST_F(HostileSyncAnswerTest, FloodsEndTheSynchronisationAndLeaveTheLibraryAsItWas)
{
    const QByteArray head = R"(<?xml version="1.0" encoding="UTF-8"?><response success="1">)";
    const struct {
        const char* name;
        QByteArray answer;
    } cases[] = {
        { "16 MiB of empty elements", head + repeated("<a/>", 4 << 20) + "</response>" },
        { "empty elements inside a product the answer may not keep",
            head + "<products><product id=\"1\" type=\"2\"><book id=\"2\"><title>" + repeated("<a/>", 1 << 20)
                + "</title></book></product></products></response>" },
        { "one product more than an answer may bring",
            head + "<products>" + repeated(R"(<product id="900" type="1"/>)", SyncAnswerReader::maximumProductCount + 1)
                + "</products></response>" },
    };
    signIn();
    ASSERT_FALSE(mainWindow()->products().empty());
    const QString before = library();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service->script(syncPath, standin::Answer::xml(c.answer));
        mainWindow()->actionSyncButton();
        waitForSyncToEnd();
        EXPECT_EQ(library(), before);
        EXPECT_FALSE(delegate->managedObjectContext()->hasChanges());
        EXPECT_TRUE(mainWindow()->syncButton()->isEnabled());
    }

    // The window goes on as before: the next synchronisation brings the library.
    service->clearScript(syncPath);
    mainWindow()->actionSyncButton();
    waitForSyncToEnd();
    EXPECT_EQ(library(), before);
    EXPECT_GT(delegate->stateManager()->loggedInUser()->lastSuccessfulSync(), 0);
}

} // namespace
