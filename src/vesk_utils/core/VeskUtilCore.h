// TVeskUtilCore: the non-GUI half of the maker's utility object. Each topic lives in its own
// header (text, numbers and dates, codes, ciphers, settings, system, network); this class gathers
// them so that callers keep the one object they know. The GUI half (dialogs, forms, input boxes)
// is TVeskUtil in vesk_utils/gui.
#pragma once

#include "vesk_utils/core/VeskState.h"
#include "vesk_utils/core/Topics.h"

namespace vesk {

class TVeskUtilCore : public virtual VeskState, public VESK_CORE_TOPICS {
public:
    explicit TVeskUtilCore(const std::u16string& programFile) : VeskState(programFile) {}
};

}  // namespace vesk
