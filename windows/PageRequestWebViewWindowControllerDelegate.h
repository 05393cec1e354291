#pragma once

class PageRequestWebViewWindowController;

// The opener of a web page window, told when that window has closed.
class PageRequestWebViewWindowControllerDelegate {
public:
    virtual void modalWindowDidClose(PageRequestWebViewWindowController* controller) = 0;

protected:
    ~PageRequestWebViewWindowControllerDelegate() = default;
};
