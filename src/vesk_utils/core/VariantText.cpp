/*
 * Converts a variant to text, a double or a 32-bit integer by switching on its kind. The integer
 * conversion takes an integer value directly and sends the other kinds through the double
 * conversion, so the rules there (empty and null as 0, text parsed under the format settings) hold
 * for it too. It then rounds and checks the range.
 */
#include "vesk_utils/core/VariantText.h"

#include <cmath>

#include "vesk_utils/core/ConvertError.h"
#include "vesk_utils/core/DateText.h"
#include "vesk_utils/core/NumberText.h"

namespace vesk::vartext {

using platform::Variant;

std::u16string VariantToText(const Variant& v, const FormatSettings& fs) {
    switch (v.kind()) {
        case Variant::Kind::Empty:
        case Variant::Kind::Null: return {};
        case Variant::Kind::Integer: return numtext::IntToStr(v.AsInteger());
        case Variant::Kind::Boolean: return v.AsBoolean() ? u"True" : u"False";
        case Variant::Kind::Double: return numtext::FloatToStr(v.AsDouble(), fs);
        case Variant::Kind::DateTime: return datetext::FormatDateTime(u"c", v.AsDateTime().value, fs);
        case Variant::Kind::Text: return v.AsText();
    }
    return {};
}

double VariantToDouble(const Variant& v, const FormatSettings& fs) {
    switch (v.kind()) {
        case Variant::Kind::Empty:
        case Variant::Kind::Null: return 0.0;
        case Variant::Kind::Integer: return static_cast<double>(v.AsInteger());
        case Variant::Kind::Boolean: return v.AsBoolean() ? 1.0 : 0.0;
        case Variant::Kind::Double: return v.AsDouble();
        case Variant::Kind::DateTime: return v.AsDateTime().value;
        case Variant::Kind::Text: return numtext::StrToFloat(v.AsText(), fs);
    }
    return 0.0;
}

std::int32_t VariantToInt32(const Variant& v, const FormatSettings& fs) {
    std::int64_t i = 0;
    if (v.kind() == Variant::Kind::Integer) {
        i = v.AsInteger();
    } else {
        const double d = VariantToDouble(v, fs);
        // Tested before rounding, so NaN, infinities and huge values never reach the 64-bit
        // result. 2147483647.6 passes here but rounds to 2147483648, which the check below
        // refuses; -2147483648.0 passes both.
        if (!std::isfinite(d) || std::fabs(d) > 2147483648.0) {
            throw EConvertError("Value out of the 32-bit integer range");
        }
        i = numtext::RoundHalfEven(d);
    }
    if (i < INT32_MIN || i > INT32_MAX) throw EConvertError("Value out of the 32-bit integer range");
    return static_cast<std::int32_t>(i);
}

}  // namespace vesk::vartext
