/*
 * Keeps one process-wide list of editors and their commit callbacks: beginning replaces an
 * editor's entry, ending removes it, and commitEditing calls each live one.
 */
#include "platform/ui/EditorRegistry.h"

#include <algorithm>

namespace platform
{

std::vector<EditorRegistry::Editor>& EditorRegistry::editors()
{
    static std::vector<Editor> registered;
    return registered;
}

void EditorRegistry::objectDidBeginEditing(QObject* editor, std::function<void()> commit)
{
    // At most one entry per editor; entries of destroyed editors are pruned too.
    objectDidEndEditing(editor);
    editors().push_back({ editor, std::move(commit) });
}

void EditorRegistry::objectDidEndEditing(QObject* editor)
{
    auto& all = editors();
    all.erase(std::remove_if(all.begin(), all.end(),
                  [editor](const Editor& entry) { return !entry.object || entry.object == editor; }),
        all.end());
}

void EditorRegistry::commitEditing()
{
    // A commit may end editors, this one included.
    const std::vector<Editor> current = editors();
    for (const Editor& entry : current)
        if (entry.object)
            entry.commit();
}

} // namespace platform
