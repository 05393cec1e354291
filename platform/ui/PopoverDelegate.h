#pragma once

namespace platform {

class Popover;

// Hears a popover close: first while its content is still there, then once it is gone from the screen.
class PopoverDelegate {
public:
    virtual void popoverWillClose(Popover* popover) = 0;
    virtual void popoverDidClose(Popover* popover) = 0;

protected:
    virtual ~PopoverDelegate() = default;
};

} // namespace platform
