/*
 * Finds the parameter markers ":name" and "?" in a script text and replaces them with SQL
 * literals. One token loop, ReadMarkers, serves both the function that builds the parameter list
 * and the one that substitutes values, so the two agree on what counts as a marker. Named
 * parameters are matched by name, ignoring ASCII case; those with an empty name belong to "?" and
 * are matched by their order. A parameter whose value is Empty leaves its marker in the text,
 * while Null is written as NULL.
 */
#include "script/ScriptParams.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>

#include "platform/Calendar.h"
#include "platform/Text.h"

namespace script {

namespace {

// Accepts both codes, so the answer does not depend on whether the dialect's symbol table holds
// the character. A string or comment never passes, whatever its text.
bool IsSymbol(int code, std::u16string_view lexem, char16_t ch) {
    return (code == TokenSymbol || IsSymbolCode(code)) && lexem.size() == 1 && lexem[0] == ch;
}

// A name may be a number (":1") or a keyword (":select", table codes above 28), but not a quoted
// identifier.
bool IsMarkerName(int code, std::u16string_view lexem) {
    if (code == TokenIdent) return !lexem.empty() && lexem.front() != u'`' && lexem.front() != u'"';
    return code == TokenNumber || code > 28;
}

// Widens byte by byte, which is right only for characters below 0x80.
std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A marker found while reading a text: kind and name.
enum class Piece { Text, Colon, Named, Unnamed };

// Reads `text` and calls visit(piece, lexem) for each token: a ":" that opens a named marker comes
// as Colon followed by Named (the name), "?" as Unnamed, everything else as Text.
template <class Visit>
void ReadMarkers(const TParserClass& parserClass, const std::u16string& text, Visit visit) {
    std::unique_ptr<TParser> p = parserClass.FromText(text);
    // With blanks and comments returned and the lexems unchanged, the visited pieces join back to
    // the input. A blank token also separates ":" from a following word, so ": x" opens no marker.
    p->SetOmitBlank(false);
    p->SetOmitComment(false);
    p->SetOmitInlineComment(false);
    p->SetOmitKeywords(false);
    p->SetUppered(false);
    p->SetQuotedString(true);
    p->SetAdvancedStringParsing(true);
    bool pendingColon = false;       // a colon that may open a marker, not yet handed on
    bool pendingAfterColon = false;  // that colon came right after another colon
    bool lastWasColon = false;
    for (int code; (code = p->GetNextToken()) != TokenEnd;) {
        // The view lasts only until the next GetNextToken, so a visitor must copy what it keeps.
        const std::u16string_view lexem = p->LexemView();
        const bool isColon = IsSymbol(code, lexem, u':');
        if (pendingColon) {
            pendingColon = false;
            // In "a::b" the second colon has pendingAfterColon set, so b stays text; in ":=" the
            // "=" is no name. Both colons are then handed on as Text.
            if (!pendingAfterColon && !isColon && IsMarkerName(code, lexem)) {
                visit(Piece::Colon, std::u16string_view(u":"));
                visit(Piece::Named, lexem);
                lastWasColon = false;
                continue;
            }
            visit(Piece::Text, std::u16string_view(u":"));
        }
        if (isColon) {
            pendingColon = true;
            pendingAfterColon = lastWasColon;
            lastWasColon = true;
            continue;
        }
        visit(IsSymbol(code, lexem, u'?') ? Piece::Unnamed : Piece::Text, lexem);
        lastWasColon = false;
    }
    // A colon at the very end of the text is still held back here and would otherwise be lost.
    if (pendingColon) visit(Piece::Text, std::u16string_view(u":"));
}

}  // namespace

void ScanParamMarkers(const TParserClass& parserClass, const std::u16string& text, TScriptParams& params) {
    TScriptParams found;
    std::size_t unnamedSeen = 0;
    std::vector<const TScriptParam*> oldUnnamed;
    for (const auto& p : params)
        if (p.Name.empty()) oldUnnamed.push_back(&p);
    // The old list is read throughout the scan, as oldUnnamed points into it, so it is replaced
    // only at the end; a lexer error leaves it unchanged.
    ReadMarkers(parserClass, text, [&](Piece piece, std::u16string_view lexem) {
        if (piece == Piece::Named) {
            // A repeated name gives one entry, at the place of its first use, whereas each "?"
            // gets its own.
            for (const auto& f : found)
                if (!f.Name.empty() && platform::SameTextAscii(f.Name, lexem)) return;
            TScriptParam np{std::u16string(lexem), {}};
            for (const auto& old : params)
                if (!old.Name.empty() && platform::SameTextAscii(old.Name, lexem)) np.Value = old.Value;
            found.push_back(std::move(np));
        } else if (piece == Piece::Unnamed) {
            TScriptParam np;
            if (unnamedSeen < oldUnnamed.size()) np.Value = oldUnnamed[unnamedSeen]->Value;
            ++unnamedSeen;
            found.push_back(std::move(np));
        }
    });
    params = std::move(found);
}

// Entries without a counterpart in the source list keep their value. Unnamed ones pair up by
// order, skipping named ones between them; for a name, the first match wins.
void AssignParamValues(TScriptParams& to, const TScriptParams& from) {
    std::size_t unnamedFrom = 0;
    for (auto& p : to) {
        if (p.Name.empty()) {
            while (unnamedFrom < from.size() && !from[unnamedFrom].Name.empty()) ++unnamedFrom;
            if (unnamedFrom < from.size()) p.Value = from[unnamedFrom++].Value;
            continue;
        }
        for (const auto& f : from)
            if (platform::SameTextAscii(f.Name, p.Name)) {
                p.Value = f.Value;
                break;
            }
    }
}

std::u16string ParamLiteral(const platform::Variant& value, const TQuoteText& quote) {
    using K = platform::Variant::Kind;
    switch (value.kind()) {
        case K::Empty: return {};
        case K::Null: return u"NULL";
        case K::Integer: return Ascii(std::to_string(value.AsInteger()));
        case K::Boolean: return value.AsBoolean() ? u"1" : u"0";
        case K::Double: {
            const double d = value.AsDouble();
            if (!std::isfinite(d)) return u"NULL";
            char buf[64];
            // Gives the shortest digits that read back as the same double, with a "." whatever the
            // locale.
            auto r = std::to_chars(buf, buf + sizeof buf, d);
            return Ascii(std::string(buf, r.ptr));
        }
        case K::DateTime: {
            // Days since 30 December 1899; the fraction is the time of day.
            const double v = value.AsDateTime().value;
            // Rounding to whole milliseconds before the split lets a time just short of midnight
            // carry into the next day instead of printing 24:00:00.
            long long ms = std::llround(v * 86400000.0);
            long long days = ms / 86400000;
            long long rest = ms % 86400000;
            // For -1.25 the division gives day -1 and rest -21600000, which becomes 06:00 on 29
            // December 1899.
            if (rest < 0) rest = -rest;  // before 1899-12-30 the fraction still counts forward in the day
            const platform::CivilDate date = platform::CivilFromDays(days + platform::kDateTimeDay0);
            const long long y = date.year;
            const unsigned m = date.month, d = date.day;
            char buf[64];
            const long long h = rest / 3600000, mi = rest / 60000 % 60, s = rest / 1000 % 60, f = rest % 1000;
            int n = f ? std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02lld:%02lld:%02lld.%03lld", y, m, d, h, mi, s, f)
                      : std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02lld:%02lld:%02lld", y, m, d, h, mi, s);
            return u"'" + Ascii(std::string(buf, static_cast<std::size_t>(n))) + u"'";
        }
        case K::Text: return quote(value.AsText());
    }
    return {};
}

bool SubstituteParams(const TParserClass& parserClass, std::u16string& text, const TScriptParams& params,
                      const TQuoteText& quote) {
    bool any = false;
    for (const auto& p : params) any = any || !p.Value.IsEmpty();
    // With no value set there is nothing to replace, so the text is not even scanned.
    if (!any) return false;
    std::u16string out;
    out.reserve(text.size());
    bool changed = false;
    std::size_t unnamed = 0;
    std::vector<const TScriptParam*> unnamedParams;
    for (const auto& p : params)
        if (p.Name.empty()) unnamedParams.push_back(&p);
    bool colonPending = false;
    ReadMarkers(parserClass, text, [&](Piece piece, std::u16string_view lexem) {
        switch (piece) {
            case Piece::Colon: colonPending = true; return;
            case Piece::Named: {
                colonPending = false;
                for (const auto& p : params)
                    if (!p.Name.empty() && platform::SameTextAscii(p.Name, lexem) && !p.Value.IsEmpty()) {
                        // The literal goes straight to the output and is not scanned again, so a
                        // ":x" or "?" inside a value is never taken for a marker.
                        out += ParamLiteral(p.Value, quote);
                        changed = true;
                        return;
                    }
                out += u':';
                out.append(lexem);
                return;
            }
            case Piece::Unnamed: {
                const TScriptParam* p = unnamed < unnamedParams.size() ? unnamedParams[unnamed] : nullptr;
                // Counts markers without a value too, so later ones stay aligned: with values
                // Empty and 5, "? ?" becomes "? 5".
                ++unnamed;
                if (p && !p->Value.IsEmpty()) {
                    out += ParamLiteral(p->Value, quote);
                    changed = true;
                    return;
                }
                out.append(lexem);
                return;
            }
            case Piece::Text: out.append(lexem); return;
        }
    });
    // The text changes only if a marker was replaced, and only after the whole scan has succeeded.
    if (changed) text = std::move(out);
    return changed;
}

}  // namespace script
