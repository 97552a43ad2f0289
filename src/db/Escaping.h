// String escaping for SQL literals, without any connection.
//
// QuoteEscaped returns "'" + escaped + "'". With backslash escapes (the server's default):
//   NUL -> \0   LF -> \n   CR -> \r   Ctrl-Z -> \Z   " -> \"   ' -> \'   backslash -> two backslashes
// every other unit is copied (bytes >= 0x80 too, so multi-byte characters pass through).
// Without backslash escapes (SQL mode NO_BACKSLASH_ESCAPES) only ' is doubled.
//   QuoteEscaped("it's", false) == "'it\\'s'"      QuoteEscaped("it's", true) == "'it''s'"
#pragma once

#include <string>
#include <string_view>

namespace db {

std::string QuoteEscaped(std::string_view bytes, bool noBackslashEscapes);
std::u16string QuoteEscaped(std::u16string_view text, bool noBackslashEscapes);

// True when an @@sql_mode text (comma-separated mode names) holds NO_BACKSLASH_ESCAPES.
bool SqlModeHasNoBackslashEscapes(std::string_view sqlMode);

}  // namespace db
