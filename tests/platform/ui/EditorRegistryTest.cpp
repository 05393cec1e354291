/*
 * Checks that EditorRegistry keeps one commit callback per editing object and that commitEditing
 * runs the callback only for objects that have neither ended editing nor been destroyed.
 */
#include "platform/ui/EditorRegistry.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>

TEST(EditorRegistry, CommitsEachEditorStillEditingAndForgetsTheOthers)
{
    QStringList committed;
    QObject writing;
    QObject ended;
    auto gone = std::make_unique<QObject>();
    platform::EditorRegistry::objectDidBeginEditing(&writing, [&] { committed << "writing"; });
    platform::EditorRegistry::objectDidBeginEditing(&ended, [&] { committed << "ended"; });
    platform::EditorRegistry::objectDidBeginEditing(gone.get(), [&] { committed << "gone"; });
    // Beginning again replaces the earlier commit.
    platform::EditorRegistry::objectDidBeginEditing(&writing, [&] { committed << "writing again"; });
    platform::EditorRegistry::objectDidEndEditing(&ended);
    // The destroyed object's callback must not run even though editing never ended.
    gone.reset();

    platform::EditorRegistry::commitEditing();
    // The first "writing" callback was replaced, "ended" was removed and "gone" was destroyed, so
    // one entry remains.
    EXPECT_EQ(committed, QStringList({ "writing again" }));
    platform::EditorRegistry::objectDidEndEditing(&writing);
    // Once "writing" ends too, commitEditing finds nothing to run and the list stays unchanged.
    platform::EditorRegistry::commitEditing();
    EXPECT_EQ(committed, QStringList({ "writing again" }));
}
