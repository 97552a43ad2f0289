// The application-wide exception handler of a program's main: Dorsan installs one (the standard
// error box) for the exceptions its message loop catches. Library code never calls it: components
// that hand errors to "the application" take a handler of their own (script::TExceptionHandler).
#pragma once

#include <exception>
#include <functional>

namespace platform {

using ExceptionHandler = std::function<void(const std::exception&)>;

// Installs (or, with an empty function, removes) the handler. Programs call this once at start-up.
void SetApplicationExceptionHandler(ExceptionHandler handler);
// The installed handler, or an empty function.
const ExceptionHandler& ApplicationExceptionHandler();

}  // namespace platform
