#pragma once

#include "tests/support/RunningStandin.h"
#include "tests/support/SignedInApp.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

class Product;
class SyncManager;
class User;

// A signed-in user, the stand-in answering the synchronisation, a record of what the synchronisation
// announces, and the user's library as the store file holds it.
class SyncFixture : public ::testing::Test
{
protected:
    static constexpr qint32 userID = 42;
    static const QString syncPath;

    struct HeldBook {
        qint32 id;
        const char* title;
        qint32 currentPage;
        qint32 lastUsed;
        bool downloaded;
    };
    struct HeldProduct {
        qint32 id;
        const char* title;
        qint32 lastUsed;
        std::vector<HeldBook> books;
    };
    // What each notification found when it arrived.
    struct Heard {
        QString name;
        bool syncing;
        bool signedIn;
    };

    SyncFixture();
    ~SyncFixture() override;

    SyncManager& syncManager();
    User* user() const { return app->user(); }

    // Products the user holds from earlier synchronisations (texts "A<id>", "Pub<id>", "Cat<id>" beside
    // the title), saved.
    void hold(const std::vector<HeldProduct>& products);
    // Two held products with their books, the current edition of the first downloaded, an annotation
    // and a bookmark on each of its books; see baselineLibrary.
    void holdBaseline();
    static const char* const baselineLibrary;
    static const QByteArray bookFileBytes;
    Product* heldProduct(qint32 id) const;

    // The service's answer to the synchronisation: a document whose root carries the attributes and
    // holds the body.
    void answerWith(const QString& rootAttributes, const QString& body);
    void answerWith(const QByteArray& document);
    // Runs one synchronisation to its end; false when it did not end within a minute.
    bool synchronise();
    QStringList heardNames() const;

    // The user's products, books, annotations and bookmarks and the time of the last synchronisation,
    // read from the store file; times of the last synchronisation print as "now".
    QString storedLibrary() const;

    RunningStandin standin;
    std::unique_ptr<SignedInApp> app;
    std::vector<Heard> heard;
    qint32 syncStartedAt = 0;
    qint32 syncEndedAt = 0;

private:
    QObject m_listener;
};
