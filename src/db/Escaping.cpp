/*
 * Builds quoted SQL string literals from bytes or UTF-16 text and tells from a mode list which
 * escaping applies. Both QuoteEscaped overloads share one template that makes a single pass over
 * the units, so the two forms follow the same rules. The caller passes the escaping mode in;
 * nothing here asks a server.
 */
#include "db/Escaping.h"

#include "platform/Text.h"

namespace db {

namespace {

// The escape letter for a unit under backslash escaping, or 0 when the unit is copied.
char EscapeLetter(unsigned unit) {
    switch (unit) {
    case 0x00: return '0';
    case 0x0A: return 'n';
    case 0x0D: return 'r';
    case 0x1A: return 'Z';
    case 0x22: return '"';
    case 0x27: return '\'';
    case 0x5C: return '\\';
    default: return 0;
    }
}

template <typename Char, typename Unsigned>
std::basic_string<Char> Quote(std::basic_string_view<Char> in, bool noBackslashEscapes) {
    std::basic_string<Char> out;
    out.reserve(in.size() + in.size() / 8 + 2);
    out.push_back(Char('\''));
    for (Char c : in) {
        // Going through the unsigned type keeps a byte such as 0xE9 at 233 where char is signed.
        const unsigned unit = static_cast<Unsigned>(c);
        if (noBackslashEscapes) {
            if (unit == 0x27) out.push_back(Char('\''));
            // Backslash and control characters are copied unchanged in this mode.
            out.push_back(c);
            continue;
        }
        if (char letter = EscapeLetter(unit)) {
            out.push_back(Char('\\'));
            out.push_back(Char(letter));
        } else {
            out.push_back(c);
        }
    }
    out.push_back(Char('\''));
    return out;
}

}  // namespace

std::string QuoteEscaped(std::string_view bytes, bool noBackslashEscapes) {
    return Quote<char, unsigned char>(bytes, noBackslashEscapes);
}

std::u16string QuoteEscaped(std::u16string_view text, bool noBackslashEscapes) {
    return Quote<char16_t, char16_t>(text, noBackslashEscapes);
}

bool SqlModeHasNoBackslashEscapes(std::string_view sqlMode) {
    constexpr std::string_view wanted = "NO_BACKSLASH_ESCAPES";
    std::size_t start = 0;
    // At the last name end equals the size, so start becomes size + 1 and the loop stops.
    while (start <= sqlMode.size()) {
        std::size_t end = sqlMode.find(',', start);
        if (end == std::string_view::npos) end = sqlMode.size();
        // Compares one whole list item at a time, so a longer name that merely contains the wanted
        // one does not match.
        if (platform::SameTextAscii(platform::TrimBlanks(sqlMode.substr(start, end - start)), wanted)) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace db
