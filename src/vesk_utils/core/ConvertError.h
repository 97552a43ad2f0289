// Errors raised by the utility library's conversions.
//
// The library mostly reports failure through sentinel results (empty text, "-1", false). Where a
// method cannot give a meaningful result for its input (a text that is not a number or a date, a
// character that is not a digit in a check-digit input) it raises one of these instead; the callers
// catch them like any other std::exception.
#pragma once

#include <stdexcept>
#include <string>

namespace vesk {

// A text could not be converted to a number, a date or a time, or a value does not fit the
// requested type. what() names the offending text, e.g. "'12x' is not a valid floating point value".
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An index outside a list of pieces, e.g. "List index out of bounds (-1)".
class EListIndexError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

}  // namespace vesk
