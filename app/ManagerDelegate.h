/*
 * The callbacks the managers use instead of the application delegate itself: saving, forced
 * sign-out, the object store and one another's managers, which can still be null.
 */
#pragma once

class FileManager;
class StateManager;
class SyncManager;

namespace platform {
class ObjectContext;
}

// What the managers ask of the application delegate.
class ManagerDelegate {
public:
    virtual ~ManagerDelegate() = default;
    virtual void performForceLogout() = 0;
    virtual void saveData() = 0;
    virtual StateManager* stateManager() const = 0;
    virtual FileManager* fileManager() const = 0;
    virtual SyncManager* syncManager() const = 0;
    virtual platform::ObjectContext* managedObjectContext() = 0;
};
