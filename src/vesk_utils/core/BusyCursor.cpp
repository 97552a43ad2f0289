#include "vesk_utils/core/BusyCursor.h"

#include <mutex>

namespace vesk {
namespace {

std::mutex& HookMutex() {
    static std::mutex m;
    return m;
}

BusyCursorHook& Hook() {
    static BusyCursorHook hook;
    return hook;
}

}  // namespace

void SetBusyCursorHook(BusyCursorHook hook) {
    std::lock_guard lock(HookMutex());
    Hook() = std::move(hook);
}

BusyCursorScope::BusyCursorScope() {
    {
        std::lock_guard lock(HookMutex());
        hook_ = Hook();
    }
    if (hook_) hook_(true);
}

BusyCursorScope::~BusyCursorScope() {
    try {
        if (hook_) hook_(false);
    } catch (...) {
        // Restoring the cursor must not turn an error in flight into a second one.
    }
}

}  // namespace vesk
