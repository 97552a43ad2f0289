// TVeskUtil: the maker's utility object as host programs use it: the non-GUI core
// (TVeskUtilCore) plus the GUI topics (message dialogs and the rest, see Topics.h).
//
//   vesk::TVeskUtil util(programFile);         // fixes the process's number and date formats
//   util.ErrorMesaj_(nullptr, u"Bağlantı yok"); // returns 100 ("Kapat")
#pragma once

#include <QString>

#include "vesk_utils/core/VeskUtilCore.h"
#include "vesk_utils/gui/Topics.h"

namespace vesk {

class TVeskUtil : public TVeskUtilCore, public VESK_GUI_TOPICS {
public:
    // VeskState is a virtual base: the most derived class constructs it.
    explicit TVeskUtil(const std::u16string& programFile) : VeskState(programFile), TVeskUtilCore(programFile) {}
    explicit TVeskUtil(const QString& programFile) : TVeskUtil(programFile.toStdU16String()) {}
};

}  // namespace vesk
