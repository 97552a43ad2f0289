// The application-wide exception handler: a program installs one (Dorsan shows the standard error
// box); library code that is told to hand an error to "the application" calls it when installed.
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
