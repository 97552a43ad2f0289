// The server errors Dorsan knows, with the Turkish message shown for each. A known error ends the
// program; any other code is raised as usual and reaches the run or the standard error box.
//
//   KnownDbErrorMessage(1049, "...")  -> "'MySQL' sunucusu üzerinde veri tabanı bulunamadı."
//   KnownDbErrorMessage(1146, msg)    -> "Gerçekleştirilmek istenen işlem için tablo bulunamadı. " + msg
//   KnownDbErrorMessage(1064, msg)    -> nothing
#pragma once

#include <optional>
#include <string>

namespace dorsan {

// `code` is taken in its lowest 16 bits; `serverMessage` follows the fixed text for 1146 and 1451.
std::optional<std::string> KnownDbErrorMessage(int code, const std::string& serverMessage);

}  // namespace dorsan
