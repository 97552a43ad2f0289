// Conversions of the code base's variant (platform::Variant) to text and numbers, under the
// process format settings. The variant type has no conversions of its own; these are the
// utility library's rules:
//
//   kind       text                         double              32-bit integer
//   Empty      ""                           0                   0
//   Null       ""                           0                   0
//   Integer    decimal digits               the value           the value (must fit 32 bits)
//   Boolean    "True" / "False"             1 / 0               1 / 0
//   Double     FloatToStr                   the value           rounded, ties to even (must fit)
//   DateTime   "c" format (date [time])     days since 30.12.1899  as Double
//   Text       the text                     StrToFloat          StrToFloat, then as Double
//
// A conversion that cannot be made raises EConvertError.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Variant.h"
#include "vesk_utils/core/FormatSettings.h"

namespace vesk::vartext {

//   VariantToText(platform::Variant(2.5), tr) == u"2,5"
std::u16string VariantToText(const platform::Variant& v, const FormatSettings& fs);

//   VariantToDouble(platform::Variant(u"1,5"), tr) == 1.5
double VariantToDouble(const platform::Variant& v, const FormatSettings& fs);

//   VariantToInt32(platform::Variant(2.5), tr) == 2
std::int32_t VariantToInt32(const platform::Variant& v, const FormatSettings& fs);

}  // namespace vesk::vartext
