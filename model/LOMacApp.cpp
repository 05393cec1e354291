#include "model/LOMacApp.h"

#include "model/Annotation.h"
#include "model/Book.h"
#include "model/Bookmark.h"
#include "model/Product.h"
#include "model/User.h"

const platform::ObjectModel& LOMacAppModel()
{
    // Version 1 kept the user's access key in the store file. Version 2 keeps it in the credential
    // store; the old column stays readable under another name until the restore has moved it.
    static const platform::ObjectModel model{
        QStringLiteral("LOMacApp"),
        2,
        {Product::entityDescription(), Book::entityDescription(), User::entityDescription(),
         Annotation::entityDescription(), Bookmark::entityDescription()},
        {{2, {QStringLiteral(R"(ALTER TABLE "User" RENAME COLUMN "apiAccessKey" TO "legacyApiAccessKey")")}}}};
    return model;
}
