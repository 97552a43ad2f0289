// The one tagged value of the code base: empty, null, integer, double, date-time, text.
// Date-times are days since 30 December 1899 with the time of day as the fraction.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace platform {

struct VarEmpty {
    bool operator==(const VarEmpty&) const = default;
};
struct VarNull {
    bool operator==(const VarNull&) const = default;
};
// A type of its own, so that a date-time is not taken for a plain double. The value 1.5 is 31
// December 1899 at noon.
struct DateTime {
    double value = 0.0;
    bool operator==(const DateTime&) const = default;
};

class Variant {
public:
    // The order must match the alternatives of value_, since kind() casts the variant's index
    // straight to this type.
    enum class Kind { Empty, Null, Integer, Boolean, Double, DateTime, Text };

    Variant() = default;
    static Variant Null() { Variant v; v.value_ = VarNull{}; return v; }
    Variant(std::int64_t i) : value_(i) {}
    Variant(int i) : value_(static_cast<std::int64_t>(i)) {}
    Variant(bool b) : value_(b) {}
    Variant(double d) : value_(d) {}
    Variant(DateTime d) : value_(d) {}
    Variant(std::u16string s) : value_(std::move(s)) {}
    // Without this overload a text literal would convert to bool rather than to a string. The
    // pointer must not be null.
    Variant(const char16_t* s) : value_(std::u16string(s)) {}

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    bool IsEmpty() const { return kind() == Kind::Empty; }
    bool IsNull() const { return kind() == Kind::Null; }

    // The As... readers do not convert: asking for a kind other than the one held throws
    // std::bad_variant_access.
    std::int64_t AsInteger() const { return std::get<std::int64_t>(value_); }
    bool AsBoolean() const { return std::get<bool>(value_); }
    double AsDouble() const { return std::get<double>(value_); }
    DateTime AsDateTime() const { return std::get<DateTime>(value_); }
    const std::u16string& AsText() const { return std::get<std::u16string>(value_); }

    // The kinds must match as well as the values, so integer 1 and double 1.0 are not equal.
    bool operator==(const Variant&) const = default;

private:
    std::variant<VarEmpty, VarNull, std::int64_t, bool, double, DateTime, std::u16string> value_;
};

}  // namespace platform
