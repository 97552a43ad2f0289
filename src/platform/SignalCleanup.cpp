/*
 * Keeps a fixed table of paths that a signal handler can walk without locking or allocating. A
 * listing claims a free slot, copies the path in and only then publishes it through the slot's
 * state, and the handler unlinks published paths alone. That atomic state is all that ordinary
 * threads and the handler use to coordinate. The first listing installs the handlers.
 */
#include "platform/SignalCleanup.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/Errors.h"

namespace platform {
namespace {

// A slot is free, being filled (not yet seen by the handler) or listed.
enum SlotState : int { kFree = 0, kFilling = 1, kListed = 2 };

struct Slot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};

Slot g_slots[kMaxRemoveOnSignal];
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free slot states");

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveListedFiles(int sig) {
    const int savedErrno = errno;
    for (Slot& s : g_slots) {
        // The acquire pairs with the release store of kListed, so a path seen as listed has been
        // copied whole.
        if (s.state.load(std::memory_order_acquire) == kListed) ::unlink(s.path);
    }
    errno = savedErrno;
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    // Blocked until the handler returns; then the default action ends the process.
    ::raise(sig);
}

void InstallHandlers() {
    for (int sig : kSignals) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0) continue;
        // An ignored signal stays ignored; a handler someone else installed is left alone.
        if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) continue;
        struct sigaction sa {};
        sa.sa_handler = RemoveListedFiles;
        sigemptyset(&sa.sa_mask);
        // Blocks the other two signals while the handler runs, so a second one cannot start
        // another walk in the middle of the first.
        for (int other : kSignals) sigaddset(&sa.sa_mask, other);
        sa.sa_flags = SA_RESTART;
        ::sigaction(sig, &sa, nullptr);
    }
}

}  // namespace

TRemoveOnSignal::TRemoveOnSignal(const std::filesystem::path& path) {
    static std::once_flag installed;
    std::call_once(installed, InstallHandlers);
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    if (ec) full = path;
    const std::string text = full.string();
    // A length equal to PATH_MAX is refused too, because the terminating zero needs the last byte
    // of the slot.
    if (text.size() >= PATH_MAX) throw EAssertionFailed("path too long to remove on a signal: " + text);
    for (std::size_t i = 0; i < kMaxRemoveOnSignal; ++i) {
        int expected = kFree;
        // Only one thread can win the step from kFree to kFilling; the losers try the next slot.
        if (!g_slots[i].state.compare_exchange_strong(expected, kFilling, std::memory_order_acq_rel)) continue;
        std::memcpy(g_slots[i].path, text.c_str(), text.size() + 1);
        g_slots[i].state.store(kListed, std::memory_order_release);
        slot_ = static_cast<int>(i);
        return;
    }
    throw EAssertionFailed("too many files to remove on a signal");
}

void TRemoveOnSignal::Release() noexcept {
    if (slot_ < 0) return;
    g_slots[slot_].state.store(kFree, std::memory_order_release);
    slot_ = -1;
}

}  // namespace platform
