/*
 * Finds the macros named in a script text and puts their values in, in both cases by walking the
 * tokens through ForEachToken. Scan rebuilds the list from a text and carries over values given
 * before; Expand writes the tokens out again with values in place of the marked names. Expansion
 * relies on lexems that repeat the source exactly, so the lexer options set in ForEachToken decide
 * whether the rest of a statement comes through unchanged.
 */
#include "script/Macros.h"

#include <algorithm>
#include <stdexcept>

#include "platform/Text.h"

namespace script {

namespace {

// The SQL symbol table has no "&", so those lexers return it as TokenSymbol, while the generic
// table gives it a code of its own, 6. Comparing the lexem covers both.
bool IsMacroMark(int code, std::u16string_view lexem) {
    return (code == TokenSymbol || IsSymbolCode(code)) && lexem == u"&";
}

// An identifier (not a quoted one) or a keyword.
bool IsNameToken(int code, std::u16string_view lexem) {
    if (code == TokenIdent) return !lexem.empty() && lexem.front() != u'`' && lexem.front() != u'"';
    // Symbols use the codes 1 to 28; the generic keywords start at 29.
    return code > 28;
}

}  // namespace

// Adding a macro can move the others in the vector, so a reference obtained earlier must not be
// kept across it.
TMacro& TMacros::Add(std::u16string_view name, std::u16string value) {
    TMacro* m = FindMacro(name);
    if (!m) m = &FItems.emplace_back(name);
    m->SetValue(std::move(value));
    return *m;
}

TMacro* TMacros::FindMacro(std::u16string_view name) {
    for (auto& m : FItems)
        if (platform::SameTextAscii(m.Name(), name)) return &m;
    return nullptr;
}

const TMacro* TMacros::FindMacro(std::u16string_view name) const {
    return const_cast<TMacros*>(this)->FindMacro(name);
}

TMacro& TMacros::MacroByName(std::u16string_view name) {
    if (TMacro* m = FindMacro(name)) return *m;
    throw std::out_of_range("Macro " + platform::Utf16ToUtf8(name) + " not found");
}

template <class Visit>
void TMacros::ForEachToken(const std::u16string& text, Visit visit) const {
    std::unique_ptr<TParser> parser = FParserClass->FromText(text);
    parser->SetOmitBlank(false);
    parser->SetOmitComment(false);
    parser->SetOmitInlineComment(false);
    parser->SetOmitKeywords(false);
    parser->SetUppered(false);
    parser->SetQuotedString(true);
    parser->SetAdvancedStringParsing(true);
    const auto* sqlParser = dynamic_cast<const TSQLParser*>(parser.get());
    bool afterMark = false;
    for (int code; (code = parser->GetNextToken()) != TokenEnd;) {
        const std::u16string_view lexem = parser->LexemView();
        const bool isName =
            afterMark && IsNameToken(code, lexem) && (!sqlParser || sqlParser->IsMacroAllowed(code));
        visit(code, lexem, isName);
        // Blanks and comments come as tokens too, so in "& tbl" the blank clears the flag and tbl
        // is not taken as a name.
        afterMark = IsMacroMark(code, lexem);
    }
}

void TMacros::Scan(const std::u16string& text) {
    std::vector<TMacro> found;
    if (FParserClass && text.find(u'&') != std::u16string::npos) {
        try {
            ForEachToken(text, [&](int, std::u16string_view lexem, bool isName) {
                if (!isName) return;
                for (const auto& m : found)
                    if (platform::SameTextAscii(m.Name(), lexem)) return;
                found.emplace_back(lexem);
                // FItems still holds the old list here, which is where an earlier value is found.
                // Macros that the text does not use are dropped by the assignment at the end.
                if (const TMacro* old = FindMacro(lexem); old && old->HasValue()) found.back().SetValue(old->Value());
            });
        } catch (const EParserError&) {
            // A text the lexer cannot read keeps the macros found before the fault; running the
            // text reports the fault itself.
        }
    }
    FItems = std::move(found);
}

bool TMacros::Expand(std::u16string& text) const {
    // Without a macro that has a value there is nothing to look for (the text is not read).
    if (!FParserClass || std::none_of(FItems.begin(), FItems.end(), [](const TMacro& m) { return m.HasValue(); }))
        return false;
    if (text.find(u'&') == std::u16string::npos) return false;
    std::u16string out;
    out.reserve(text.size());
    bool changed = false;
    bool pendingMark = false;  // a "&" read but not yet written
    ForEachToken(text, [&](int code, std::u16string_view lexem, bool isName) {
        if (pendingMark) {
            const TMacro* m = isName ? FindMacro(lexem) : nullptr;
            pendingMark = false;
            if (m && m->HasValue()) {
                out += m->Value();
                changed = true;
                return;
            }
            // The held mark introduced no value, so it is written back: with tbl = cari, "&&tbl"
            // becomes "&cari".
            out += u'&';
        }
        if (IsMacroMark(code, lexem)) {
            pendingMark = true;
            return;
        }
        out.append(lexem);
    });
    if (pendingMark) out += u'&';
    if (changed) text = std::move(out);
    return changed;
}

}  // namespace script
