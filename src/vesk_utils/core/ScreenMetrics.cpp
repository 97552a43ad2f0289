/*
 * Keeps one replaceable callback for the screen's resolution and falls back to 96 when it is
 * missing or its answer is unusable.
 */
#include "vesk_utils/core/ScreenMetrics.h"

#include <cmath>
#include <utility>

namespace vesk {

namespace {
std::function<double()>& Source() {
    static std::function<double()> source;
    return source;
}
}  // namespace

double ScreenPixelsPerInch() {
    const auto& source = Source();
    if (source) {
        const double ppi = source();
        // Infinities and NaN are refused too.
        if (std::isfinite(ppi) && ppi > 0) return ppi;
    }
    return 96.0;
}

void SetScreenPixelsPerInchSource(std::function<double()> source) {
    Source() = std::move(source);
}

}  // namespace vesk
