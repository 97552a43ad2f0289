/*
 * Turns user text into database and object names and back into SQL, and finds an order in which
 * views can be created. Names are held unquoted: ParseNameList cuts a list into pieces and
 * SplitName strips the quotes, while NormalizeName and JoinNameList put them back where
 * NameNeedsQuotes asks for them. The view order rests on the same quoting, because one view counts
 * as using another when its create text contains the other's backquoted name. The functions share
 * no state beyond the constant word list.
 */
#include "dump/DumpNames.h"

#include <algorithm>
#include <iterator>

namespace dump {

namespace {

// Reserved words of MariaDB 10.11 (upper case, sorted for binary search): the keywords the server
// does not accept as a bare table or column name. Words that are reserved only under
// sql_mode=ORACLE are not in the list.
constexpr std::string_view kReservedWords[] = {
    "ACCESSIBLE", "ADD", "ALL", "ALTER", "ANALYZE", "AND", "AS", "ASC", "ASENSITIVE", "BEFORE",
    "BETWEEN", "BIGINT", "BINARY", "BLOB", "BOTH", "BY", "CALL", "CASCADE", "CASE", "CHANGE",
    "CHAR", "CHARACTER", "CHECK", "COLLATE", "COLUMN", "CONDITION", "CONSTRAINT", "CONTINUE",
    "CONVERT", "CREATE", "CROSS", "CURRENT_DATE", "CURRENT_ROLE", "CURRENT_TIME",
    "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR", "DATABASES", "DAY_HOUR", "DAY_MICROSECOND",
    "DAY_MINUTE", "DAY_SECOND", "DEC", "DECIMAL", "DECLARE", "DEFAULT", "DELAYED", "DELETE",
    "DELETE_DOMAIN_ID", "DESC", "DESCRIBE", "DETERMINISTIC", "DISTINCT", "DISTINCTROW", "DIV",
    "DOUBLE", "DO_DOMAIN_IDS", "DROP", "DUAL", "EACH", "ELSE", "ELSEIF", "ENCLOSED", "ESCAPED",
    "EXCEPT", "EXISTS", "EXIT", "EXPLAIN", "FALSE", "FETCH", "FLOAT", "FLOAT4", "FLOAT8", "FOR",
    "FORCE", "FOREIGN", "FROM", "FULLTEXT", "GRANT", "GROUP", "HAVING", "HIGH_PRIORITY",
    "HOUR_MICROSECOND", "HOUR_MINUTE", "HOUR_SECOND", "IF", "IGNORE", "IGNORE_DOMAIN_IDS", "IN",
    "INDEX", "INFILE", "INNER", "INOUT", "INSENSITIVE", "INSERT", "INT", "INT1", "INT2", "INT3",
    "INT4", "INT8", "INTEGER", "INTERSECT", "INTERVAL", "INTO", "IS", "ITERATE", "JOIN", "KEY",
    "KEYS", "KILL", "LEADING", "LEAVE", "LEFT", "LIKE", "LIMIT", "LINEAR", "LINES", "LOAD",
    "LOCALTIME", "LOCALTIMESTAMP", "LOCK", "LONG", "LONGBLOB", "LONGTEXT", "LOOP", "LOW_PRIORITY",
    "MASTER_DEMOTE_TO_REPLICA", "MASTER_DEMOTE_TO_SLAVE", "MASTER_SSL_VERIFY_SERVER_CERT", "MATCH",
    "MAXVALUE", "MEDIUMBLOB", "MEDIUMINT", "MEDIUMTEXT", "MIDDLEINT", "MINUTE_MICROSECOND",
    "MINUTE_SECOND", "MOD", "MODIFIES", "NATURAL", "NOT", "NO_WRITE_TO_BINLOG", "NULL", "NUMERIC",
    "OFFSET", "ON", "OPTIMIZE", "OPTIONALLY", "OR", "ORDER", "OUT", "OUTER", "OUTFILE", "OVER",
    "PAGE_CHECKSUM", "PARSE_VCOL_EXPR", "PARTITION", "PORTION", "POSITION", "PRECISION", "PRIMARY",
    "PROCEDURE", "PURGE", "RANGE", "READ", "READS", "READ_WRITE", "REAL", "RECURSIVE", "REFERENCES",
    "REF_SYSTEM_ID", "REGEXP", "RELEASE", "RENAME", "REPEAT", "REPLACE", "REQUIRE", "RESIGNAL",
    "RESTRICT", "RETURN", "RETURNING", "REVOKE", "RIGHT", "RLIKE", "ROWS", "ROW_NUMBER", "SCHEMAS",
    "SECOND_MICROSECOND", "SELECT", "SENSITIVE", "SEPARATOR", "SET", "SHOW", "SIGNAL", "SMALLINT",
    "SPATIAL", "SPECIFIC", "SQL", "SQLEXCEPTION", "SQLSTATE", "SQLWARNING", "SQL_BIG_RESULT",
    "SQL_CALC_FOUND_ROWS", "SQL_SMALL_RESULT", "SSL", "STARTING", "STATS_AUTO_RECALC",
    "STATS_PERSISTENT", "STATS_SAMPLE_PAGES", "STRAIGHT_JOIN", "TABLE", "TERMINATED", "THEN",
    "TINYBLOB", "TINYINT", "TINYTEXT", "TO", "TRAILING", "TRIGGER", "TRUE", "UNDO", "UNION",
    "UNIQUE", "UNLOCK", "UNSIGNED", "UPDATE", "USAGE", "USE", "USING", "UTC_DATE", "UTC_TIME",
    "UTC_TIMESTAMP", "VALUES", "VARBINARY", "VARCHAR", "VARCHARACTER", "VARYING", "WHEN", "WHERE",
    "WHILE", "WITH", "WRITE", "XOR", "YEAR_MONTH", "ZEROFILL"};

// Fixed ranges keep the result independent of the locale. Bytes from 0x80 up, as in UTF-8 text,
// are never letters, so names containing them get quoted.
bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsQuoteChar(char c) { return c == '`' || c == '"' || c == '\''; }

}  // namespace

bool IsReservedWord(std::string_view name) {
    // The longest word in the list has 29 characters, so a name of more than 40 cannot match and
    // needs no upper-case copy.
    if (name.empty() || name.size() > 40) return false;
    const std::string upper = platform::AsciiUpper(name);
    // The search needs the list in byte order, where "_" comes after the capital letters: DOUBLE
    // stands before DO_DOMAIN_IDS and READS before READ_WRITE. A new word put in the wrong place
    // can make it and others impossible to find.
    return std::binary_search(std::begin(kReservedWords), std::end(kReservedWords), std::string_view(upper));
}

// Bare names start with an ASCII letter and go on with letters, digits, "_" or "$". So a$b stays
// bare, while _a, 2x, a$$b and the reserved word order need quotes. An empty name reports false,
// and callers deal with it themselves.
bool NameNeedsQuotes(std::string_view name) {
    if (name.empty()) return false;
    if (!IsAsciiLetter(static_cast<unsigned char>(name[0]))) return true;
    for (std::size_t i = 1; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '_' && c != '$') return true;
    }
    if (name.find("$$") != std::string_view::npos) return true;
    return IsReservedWord(name);
}

// Two characters are the minimum, so that a lone quote does not count as both opening and closing.
// Only the ends are compared: `a`.`b` as a whole would pass too, which is why SplitName cuts at
// the dot before it unquotes.
bool IsQuotedName(std::string_view name) {
    return name.size() >= 2 && IsQuoteChar(name.front()) && name.front() == name.back();
}

std::string BackquoteName(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 2);
    out += '`';
    for (char c : name) {
        // An inner backquote is doubled, or it would end the name early: a`b becomes `a``b`.
        if (c == '`') out += '`';
        out += c;
    }
    out += '`';
    return out;
}

std::string QuoteIdentifier(std::string_view name, bool always) {
    if (name.empty()) return {};
    if (!always && !NameNeedsQuotes(name)) return std::string(name);
    return BackquoteName(name);
}

// Undoes BackquoteName, and does the same for the other two quote characters. A name without
// matching quotes at both ends comes back unchanged.
std::string UnquoteName(std::string_view name) {
    if (!IsQuotedName(name)) return std::string(name);
    const char q = name.front();
    std::string out;
    out.reserve(name.size() - 2);
    for (std::size_t i = 1; i + 1 < name.size(); ++i) {
        out += name[i];
        // Skips the second quote of a doubled pair. In `a``b` the quote at index 2 is kept and the
        // one at 3 skipped, giving a`b. The bound i + 2 keeps the closing quote from being taken
        // for the second half of a pair.
        if (name[i] == q && i + 2 < name.size() && name[i + 1] == q) ++i;
    }
    return out;
}

// Finds the first dot outside backquotes: in `a.b`.c the dot at index 2 is passed over and 5 is
// returned.
std::size_t FindNameSeparator(std::string_view name) {
    bool inQuotes = false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '`') {
            if (inQuotes && i + 1 < name.size() && name[i + 1] == '`') {
                ++i;  // a doubled backquote inside a quoted part
                continue;
            }
            inQuotes = !inQuotes;
        } else if (c == '.' && !inQuotes) {
            return i;
        }
    }
    return std::string_view::npos;
}

// Without a separator the database part stays empty. Only the first separator cuts, so a.b.c gives
// database a and object b.c.
TDumpName SplitName(std::string_view name) {
    const std::size_t dot = FindNameSeparator(name);
    if (dot == std::string_view::npos) return {std::string(), UnquoteName(name)};
    return {UnquoteName(name.substr(0, dot)), UnquoteName(name.substr(dot + 1))};
}

std::vector<TDumpName> ParseNameList(std::string_view text) {
    std::vector<TDumpName> names;
    text = TrimBlanks(text);
    std::size_t start = 0;
    // Runs one step past the last character so that the final piece is stored as well; the test
    // for the end comes first in the condition, before text[i] is read. From "a, db.b;;c" come a,
    // db.b and c: the empty piece between the semicolons is dropped. Duplicates are kept, in their
    // order.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ',' || text[i] == ';') {
            const std::string_view piece = TrimBlanks(text.substr(start, i - start));
            if (!piece.empty()) names.push_back(SplitName(piece));
            start = i + 1;
        }
    }
    return names;
}

// Quotes the two parts separately, so the dot stays outside the quotes and SplitName can find it
// again: database "my db" with object t gives `my db`.t.
std::string NormalizeName(const TDumpName& name, bool quoteNames) {
    std::string out;
    if (!name.database.empty()) {
        out = QuoteIdentifier(name.database, quoteNames);
        out += '.';
    }
    out += QuoteIdentifier(name.object, quoteNames);
    return out;
}

std::string JoinNameList(const std::vector<TDumpName>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += ',';
        out += NormalizeName(names[i], false);
    }
    return out;
}

// Makes LIKE match the text literally: a_b becomes a\_b. The backslash itself is escaped too, or
// it would act on the character after it.
std::string EscapeLikePattern(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\' || c == '_' || c == '%') out += '\\';
        out += c;
    }
    return out;
}

namespace {

// The views not yet placed that `from` waits for, directly or through others.
std::vector<bool> Awaited(std::size_t from, const std::vector<std::vector<std::size_t>>& uses, const std::vector<bool>& placed) {
    // The starting view is not marked at the outset, so its own flag comes out true only when a
    // chain of uses leads back to it. WaitsOnlyInItsCircle depends on this.
    std::vector<bool> seen(uses.size(), false);
    std::vector<std::size_t> stack = {from};
    while (!stack.empty()) {
        const std::size_t at = stack.back();
        stack.pop_back();
        for (const std::size_t j : uses[at])
            if (!placed[j] && !seen[j]) {
                // Marked before it is pushed, so each view enters the stack at most once and the
                // walk ends even when views use each other in a circle.
                seen[j] = true;
                stack.push_back(j);
            }
    }
    return seen;
}

// True when every view that `i` waits for waits for `i` in turn.
bool WaitsOnlyInItsCircle(std::size_t i, const std::vector<std::vector<std::size_t>>& uses, const std::vector<bool>& placed) {
    // Say 0 uses 1, and 1 and 2 use each other. View 0 awaits both, but neither awaits 0, so the
    // answer for 0 is false; for 1 and 2 it is true.
    const std::vector<bool> awaited = Awaited(i, uses, placed);
    for (std::size_t j = 0; j < uses.size(); ++j)
        if (awaited[j] && !Awaited(j, uses, placed)[i]) return false;
    return true;
}

}  // namespace

// Returns positions in the given lists, used views before their users where possible. The two
// lists run in parallel, so createTexts needs an entry for every name.
std::vector<std::size_t> OrderViewsByUse(const std::vector<std::string>& names,
                                         const std::vector<std::string>& createTexts) {
    const std::size_t n = names.size();
    std::vector<std::vector<std::size_t>> uses(n);
    for (std::size_t j = 0; j < n; ++j) {
        // The backquotes belong to the search text, so a view v is not found inside `v2`. Views of
        // equal name never count as using each other.
        const std::string quoted = BackquoteName(names[j]);
        for (std::size_t i = 0; i < n; ++i)
            if (i != j && names[i] != names[j] && createTexts[i].find(quoted) != std::string::npos) uses[i].push_back(j);
    }
    std::vector<std::size_t> order;
    std::vector<bool> placed(n, false);
    while (order.size() < n) {
        std::size_t next = n;
        // Each turn starts again from the front and takes the first view whose uses are all
        // placed, which keeps the given order where nothing forces another. If 0 uses 2 and 1 uses
        // nothing, the result is 1, 2, 0.
        for (std::size_t i = 0; i < n && next == n; ++i) {
            if (placed[i]) continue;
            bool ready = true;
            for (const std::size_t j : uses[i]) ready = ready && placed[j];
            if (ready) next = i;
        }
        // Only views waiting for each other are left to choose from: the first (in the given order)
        // of a circle that waits for nothing outside itself goes first.
        for (std::size_t i = 0; i < n && next == n; ++i)
            if (!placed[i] && WaitsOnlyInItsCircle(i, uses, placed)) next = i;
        for (std::size_t i = 0; i < n && next == n; ++i)
            if (!placed[i]) next = i;
        // The index is valid here, because the loop before takes any unplaced view if none was
        // chosen and the while condition guarantees that one is left. Each turn places exactly one
        // view, so the loop ends after n turns.
        placed[next] = true;
        order.push_back(next);
    }
    return order;
}

}  // namespace dump
