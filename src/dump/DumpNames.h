// Naming rule of the MySQL dialect and the name lists of the dump component.
//
//   NameNeedsQuotes("orders")  == false     NameNeedsQuotes("order") == true (reserved word)
//   QuoteIdentifier("a b", false) == "`a b`"    QuoteIdentifier("a`b", false) == "`a``b`"
//   UnquoteName("`a``b`") == "a`b"
//   ParseNameList(" db.`x y` ; t1,t2 ") -> {db, x y}, {"", t1}, {"", t2}
//
// Names are bytes in the connection's character set; only ASCII letters, digits, "_" and "$" count
// as plain identifier characters, every other byte (multi-byte letters too) asks for quotes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Text.h"

namespace dump {

// True for the server's reserved words (MariaDB 10.11), compared without regard to ASCII case.
bool IsReservedWord(std::string_view name);

// True when the name cannot be written bare: its first character is not an ASCII letter, a later
// one is not an ASCII letter, digit, "_" or "$", it holds "$$" (the delimiter of routine and
// trigger blocks), or it is a reserved word. An empty name needs none.
bool NameNeedsQuotes(std::string_view name);

// True when the name already begins and ends with the same quote character (` " ') and is at least
// two characters long.
bool IsQuotedName(std::string_view name);

// The naming rule for a bare name (as the server or an unquoted list entry has it): an empty name
// stays empty; a name stays as it is when `always` is off and it needs no quotes; any other name
// is wrapped in backquotes with each inner backquote doubled. A name that happens to begin and end
// with a quote character is a name like any other (`x` becomes ```x```).
std::string QuoteIdentifier(std::string_view name, bool always);

// Backquotes around the name, inner backquotes doubled, whatever the name holds.
std::string BackquoteName(std::string_view name);

// Removes the outer pair of a quoted name and turns each doubled quote character inside into one.
// A name that is not quoted comes back unchanged.
std::string UnquoteName(std::string_view name);

// A name split into its database part (empty when there is none) and its object part, both
// unquoted.
struct TDumpName {
    std::string database;
    std::string object;
    bool operator==(const TDumpName&) const = default;
};

// Position of the first "." that is not inside backquotes (doubled backquotes stay inside), or npos.
std::size_t FindNameSeparator(std::string_view name);

// Splits at FindNameSeparator and unquotes both parts.
TDumpName SplitName(std::string_view name);

// A name-list text: trimmed, split at every "," and ";", each piece trimmed, empty pieces dropped,
// each piece split into database and object part and unquoted.
std::vector<TDumpName> ParseNameList(std::string_view text);

// The list as text: the names joined with ",", each part quoted only when it needs quotes.
std::string JoinNameList(const std::vector<TDumpName>& names);

// The name as a run uses it: each part quoted when `quoteNames` is on or when it needs quotes, the
// parts joined with ".".
std::string NormalizeName(const TDumpName& name, bool quoteNames);

// The order to create views in, as indices into `names`: each view after every other view whose
// backquoted name (as the server writes names in a view's definition) its create text holds, and
// otherwise in the given order. A name that only looks like a use (an alias, a column, a view of
// another database by the same name) adds an order that is not needed, never a wrong one; views
// that name each other in a circle keep the given order among themselves.
std::vector<std::size_t> OrderViewsByUse(const std::vector<std::string>& names,
                                         const std::vector<std::string>& createTexts);

// Escapes "\", "_" and "%" with a backslash, so that the text matches only itself as a LIKE pattern.
std::string EscapeLikePattern(std::string_view text);

// ASCII-only case changes and comparison (names are bytes; other bytes stay as they are), and the
// text without characters <= ' ' at both ends.
using platform::AsciiLower;
using platform::SameTextAscii;
using platform::TrimBlanks;

}  // namespace dump
