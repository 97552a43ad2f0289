// Macros of a script: "&name" in a statement stands for a text that is put in before the statement
// is sent.
//
//   TMacros m;
//   m.SetParserClass(&MySQLParserClass());
//   m.Add(u"tbl", u"cari");
//   std::u16string s = u"SELECT * FROM &tbl WHERE a = '&tbl'";
//   m.Expand(s);   // u"SELECT * FROM cari WHERE a = '&tbl'"
//
// Expansion re-reads the text with the lexer of the script's dialect (blanks, comments and quotes
// kept) and rebuilds it token by token, so only a "&" outside strings, quoted names and comments
// counts. A "&" followed by an identifier or a keyword naming a macro that has a value is replaced,
// together with the name, by that value. Everything else stays exactly as it stands: "&" followed
// by a blank, a number, a string or a symbol; a name that is not a macro; and a macro that was only
// found by Scan and never given a value (so "a &b", a bitwise AND, reaches the server unchanged).
// A text without "&", and any text while no macro has a value, is not re-read at all.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/Parser.h"

namespace script {

class TMacro {
public:
    explicit TMacro(std::u16string_view name) : FName(name) {}

    const std::u16string& Name() const { return FName; }
    // The value; empty when none was given.
    std::u16string Value() const { return FValue.value_or(std::u16string()); }
    void SetValue(std::u16string value) { FValue = std::move(value); }
    // Whether a value was given (only such macros are expanded).
    bool HasValue() const { return FValue.has_value(); }
    void Clear() { FValue.reset(); }

private:
    std::u16string FName;
    std::optional<std::u16string> FValue;
};

class TMacros {
public:
    // The lexer class used to read texts (the processor's); without one no text is expanded.
    void SetParserClass(const TParserClass* parserClass) { FParserClass = parserClass; }
    const TParserClass* ParserClass() const { return FParserClass; }

    std::size_t Count() const { return FItems.size(); }
    TMacro& operator[](std::size_t i) { return FItems[i]; }
    const TMacro& operator[](std::size_t i) const { return FItems[i]; }

    // Adds a macro with a value, or gives an existing one (same name, ASCII letter case ignored)
    // the value.
    TMacro& Add(std::u16string_view name, std::u16string value);
    void Clear() { FItems.clear(); }
    // The macro of that name (ASCII letter case ignored), or nullptr.
    TMacro* FindMacro(std::u16string_view name);
    const TMacro* FindMacro(std::u16string_view name) const;
    // The macro of that name; raises std::out_of_range "Macro <name> not found" when there is none.
    TMacro& MacroByName(std::u16string_view name);

    // Re-reads the macro list from a text: afterwards it holds one macro per name used as "&name"
    // in the text, in order of first use; a macro that existed before keeps its value.
    void Scan(const std::u16string& text);
    // Puts the macro values into `text` (see the header comment). Returns true when it changed.
    bool Expand(std::u16string& text) const;

private:
    // Calls `visit(tokenCode, lexem, isMacroName)` for every token of `text`; isMacroName marks an
    // identifier or keyword directly after a "&" symbol.
    template <class Visit>
    void ForEachToken(const std::u16string& text, Visit visit) const;

    const TParserClass* FParserClass = nullptr;
    std::vector<TMacro> FItems;
};

}  // namespace script
