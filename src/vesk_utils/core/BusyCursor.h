// The busy (hourglass) cursor of the host program. The core cannot show a cursor itself; the GUI
// half installs a hook that does (Qt's override cursor), and core helpers that block the program
// for a while hold a BusyCursorScope, which switches the cursor on and back off on every path.
#pragma once

#include <functional>

namespace vesk {

// busy == true: show the busy cursor; false: restore the previous one.
using BusyCursorHook = std::function<void(bool busy)>;

// Installs (or, with an empty function, removes) the process's hook.
void SetBusyCursorHook(BusyCursorHook hook);

class BusyCursorScope {
public:
    BusyCursorScope();
    ~BusyCursorScope();
    BusyCursorScope(const BusyCursorScope&) = delete;
    BusyCursorScope& operator=(const BusyCursorScope&) = delete;

private:
    BusyCursorHook hook_;
};

}  // namespace vesk
