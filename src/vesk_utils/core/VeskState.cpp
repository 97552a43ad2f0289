/*
 * Sets up the state of the host program's run: a decimal tick count, the program's folder and the
 * Turkish format settings.
 */
#include "vesk_utils/core/VeskState.h"

#include <chrono>
#include <filesystem>

#include "platform/Text.h"
#include "vesk_utils/core/FormatSettings.h"

namespace vesk {

std::uint32_t TickCount() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

VeskState::VeskState(const std::u16string& programFile) {
    c_HxH = platform::Utf8ToUtf16(std::to_string(TickCount()));
    std::filesystem::path p(platform::Utf16ToUtf8(programFile));
    std::string folder = p.parent_path().string();
    // "/opt/app" gives "/opt/"; a bare "app" has no parent folder and leaves prg_path empty,
    // without a separator.
    if (!folder.empty() && folder.back() != '/') folder.push_back('/');
    prg_path = folder;
    ApplyTurkishFormatSettings();
}

}  // namespace vesk
