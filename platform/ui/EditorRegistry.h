#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

namespace platform
{

// Editors whose typed input reaches the data only when they end (a text field in a popup): before the data
// is saved, commitEditing() has each of them hand over what it holds, so that a save never misses what was
// typed. An editor that goes away without ending is forgotten.
class EditorRegistry
{
public:
    static void objectDidBeginEditing(QObject* editor, std::function<void()> commit);
    static void objectDidEndEditing(QObject* editor);
    static void commitEditing();

private:
    struct Editor {
        QPointer<QObject> object;
        std::function<void()> commit;
    };
    static std::vector<Editor>& editors();
};

} // namespace platform
