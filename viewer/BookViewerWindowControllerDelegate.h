#pragma once

class BookViewerWindowController;

// What a viewer window tells its owner.
class BookViewerWindowControllerDelegate {
public:
    virtual ~BookViewerWindowControllerDelegate() = default;
    // Called from within the viewer's own closing; the owner drops the controller in this call.
    virtual void bookViewerWindowDidClose(BookViewerWindowController* controller) = 0;
};
