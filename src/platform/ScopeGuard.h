// ScopeExit: runs a clean-up when the scope is left, by its end, a return or an exception.
//
//   FStream = &stream;
//   platform::ScopeExit forget([this] { FStream = nullptr; });
//   InternalBackup(query);           // FStream is reset whichever way this ends
//
// A clean-up that fails on the way out of a scope left normally raises its error to the caller;
// while an exception leaves the scope, the clean-up's own error is dropped and the first error goes
// on (a clean-up never turns an error in flight into another one, nor ends the program).
// Dismiss() cancels the clean-up (for work that is to be kept once it has succeeded).
#pragma once

#include <exception>
#include <utility>

namespace platform {

template <class Cleanup>
class [[nodiscard]] ScopeExit {
public:
    explicit ScopeExit(Cleanup cleanup) : cleanup_(std::move(cleanup)), exceptions_(std::uncaught_exceptions()) {}
    ~ScopeExit() noexcept(false) {
        if (!active_) return;
        if (std::uncaught_exceptions() > exceptions_) {
            try {
                cleanup_();
            } catch (...) {
                // The error that leaves the scope is the one to report.
            }
        } else {
            cleanup_();
        }
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

    void Dismiss() noexcept { active_ = false; }

private:
    Cleanup cleanup_;
    int exceptions_;
    bool active_ = true;
};

}  // namespace platform
