// The screen's resolution, for the centimetre/pixel helpers.
//
// The non-GUI half of the utility library has no screen of its own: it answers 96 pixels per inch
// (the platform's standard logical resolution) until the GUI half, which knows the real screen,
// installs a source. The source is asked on every call.
#pragma once

#include <functional>

namespace vesk {

// Logical pixels per inch of the primary screen; 96 when no source is installed or the source
// answers a value that is not positive.
double ScreenPixelsPerInch();

// Installs the source (an empty function restores the default). Call from the main thread at
// start-up, before other threads use the helpers.
void SetScreenPixelsPerInchSource(std::function<double()> source);

}  // namespace vesk
