/*
 * Keeps one process-wide handler in a function-local static, built on first use, which setter and
 * getter share.
 */
#include "platform/ExceptionHandler.h"

namespace platform {
namespace {
ExceptionHandler& Slot() {
    static ExceptionHandler handler;
    return handler;
}
}  // namespace

void SetApplicationExceptionHandler(ExceptionHandler handler) { Slot() = std::move(handler); }
const ExceptionHandler& ApplicationExceptionHandler() { return Slot(); }

}  // namespace platform
