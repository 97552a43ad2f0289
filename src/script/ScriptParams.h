// Parameter markers in statement text.
//
// A marker is ":name" (a colon directly followed by an identifier, a keyword or a number, the colon
// not preceded by another colon) or "?" (an unnamed marker), outside strings, quoted names and
// comments. Scanning only lists the markers; a statement is sent with values put in as SQL literals
// only when values were given, and a marker whose parameter has no value (an empty variant) stays
// exactly as written. So a statement that nobody gave values reaches the server unchanged.
//
//   TScriptParams ps;
//   ScanParamMarkers(MySQLParserClass(), u"SELECT * FROM t WHERE a = :a AND b = ?", ps);
//   // ps: {u"a", empty}, {u"", empty}
//   ps[0].Value = platform::Variant(5);
//   SubstituteParams(MySQLParserClass(), text, ps, quote);  // ... a = 5 AND b = ?
#pragma once

#include <functional>
#include <string>

#include "platform/Variant.h"
#include "script/ScriptProcessor.h"

namespace script {

// Fills `params` with the markers of `text` in order: one entry per distinct name (ASCII letter case
// ignored) and one per "?". Values of entries that were in `params` before, with the same name, are
// kept (unnamed ones by their position among the unnamed). Lexer errors are left to the caller.
void ScanParamMarkers(const TParserClass& parserClass, const std::u16string& text, TScriptParams& params);

// Copies the values of `from` into the entries of `to`: named by name, unnamed by position.
void AssignParamValues(TScriptParams& to, const TScriptParams& from);

// Quotes a text value as a string literal (the connection's escaping).
using TQuoteText = std::function<std::u16string(const std::u16string&)>;

// The SQL literal of a value: NULL, a number, 1/0 for a Boolean, a quoted 'YYYY-MM-DD HH:MM:SS'
// date-time (with .mmm when it has milliseconds), or the quoted text. Empty for an empty variant.
std::u16string ParamLiteral(const platform::Variant& value, const TQuoteText& quote);

// Replaces every marker whose parameter has a value by its literal. Returns true when it changed
// the text.
bool SubstituteParams(const TParserClass& parserClass, std::u16string& text, const TScriptParams& params,
                      const TQuoteText& quote);

}  // namespace script
