// Feeds arbitrary bytes, as the library answer ("sync"), to the streaming reader that makes the answer's
// products and books as rows of a store, and merges what it read into a user's held products as a
// synchronisation does. The store is a real one on a temporary file, opened afresh for each input and never
// saved, so that every input starts from the same held library.
#include "model/Book.h"
#include "model/EntityDescriptionWithEmptyStrings.h"
#include "model/LOMacApp.h"
#include "model/Product.h"
#include "model/User.h"
#include "platform/store/ObjectContext.h"
#include "server/SyncAnswerReader.h"
#include "server/SyncManager.h"
#include "server/SyncXMLRequest.h"
#include "server/XMLAnswerBuffer.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace
{

QString storePath;

// A user holding two products, one of them with two editions, as a store a synchronisation merges into.
void writeHeldLibrary()
{
    platform::Error error;
    auto context = platform::ObjectContext::open(storePath, LOMacAppModel(), &error);
    if (!context)
        std::abort();
    auto* user = static_cast<User*>(context->insertNewObject(User::entityName));
    user->setDbid(1001);
    for (const qint32 id : { 1, 2 }) {
        auto* product = static_cast<Product*>(context->insertNewObject(Product::entityName));
        product->setDbid(id);
        product->setType(1);
        product->setOwner(user);
        for (qint32 edition = 0; edition < id; ++edition) {
            auto* book = insertNewObjectWithEmptyStrings<Book>(context.get());
            book->setDbid(id * 10 + edition);
            book->setCurrentPage(7);
            book->setParentProduct(product);
        }
    }
    if (!context->save(&error))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static std::unique_ptr<QCoreApplication> application = std::make_unique<QCoreApplication>(*argc, *argv);
    // Removed with the folder when the run ends.
    static QTemporaryDir folder;
    storePath = folder.filePath(QStringLiteral("store"));
    writeHeldLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::Error error;
    auto context = platform::ObjectContext::open(storePath, LOMacAppModel(), &error);
    if (!context)
        std::abort();
    auto* user = static_cast<User*>(context->fetch(User::entityName).front());
    const std::vector<Product*> held = user->products();
    SyncAnswerReader reader(context.get());
    const bool readable
        = reader.read(XMLAnswerBuffer(QByteArrayView(data, qsizetype(size))), SyncXMLRequest::libraryAnswerSizeLimit);
    // A refused answer leaves nothing in the store.
    if (!readable && (!reader.products().empty() || context->hasChanges()))
        std::abort();
    if (readable) {
        SyncManager manager(nullptr);
        manager.syncExistingProducts(held, reader.products(), user);
    }
    return 0;
}
