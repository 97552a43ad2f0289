#include "dump/DumpStatements.h"

#include <algorithm>
#include <optional>

#include "platform/Text.h"
#include "script/Parser.h"

namespace dump {

namespace {

using script::TokenComment;
using script::TokenEnd;
using script::TokenIdent;

// Most statements are told apart by their first dozen tokens: they are read from a prefix of the
// text first, and from the whole text only when the prefix does not decide.
constexpr std::size_t kPrefixChars = 1024;

struct Token {
    int code = TokenEnd;
    std::u16string text;
    int source = 0;         // which text it comes from (the statement, or a conditional comment in it)
    std::int64_t end = 0;   // position just after it in that text
    std::int64_t start() const { return end - static_cast<std::int64_t>(text.size()); }
};

bool IsAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The statement a version-conditional comment holds ("/*!40101 SET NAMES x */" -> " SET NAMES x "),
// or nothing for any other comment.
std::optional<std::u16string_view> ConditionalBody(std::u16string_view comment) {
    std::size_t start = 0;
    if (comment.starts_with(u"/*!")) start = 3;
    else if (comment.starts_with(u"/*M!")) start = 4;
    else return std::nullopt;
    for (int digits = 0; digits < 6 && start < comment.size() && IsAsciiDigit(comment[start]); ++digits) ++start;
    std::size_t end = comment.size();
    if (end >= start + 2 && comment.substr(end - 2) == u"*/") end -= 2;
    return comment.substr(start, end - start);
}

// Appends the significant tokens of `text`: blanks and comments skipped, version-conditional
// comments read as their content. A lexer error ends the reading (the statement is then "other").
void Collect(std::u16string_view text, std::vector<Token>& out, int& sources) {
    const int source = sources++;
    script::TMySQLParser parser{std::u16string(text)};
    parser.SetOmitBlank(true);
    parser.SetOmitComment(false);
    parser.SetUppered(false);
    parser.SetQuotedString(true);
    try {
        for (;;) {
            const int code = parser.GetNextToken();
            if (code == TokenEnd) return;
            if (code == TokenComment) {
                if (const auto body = ConditionalBody(parser.LexemView())) Collect(*body, out, sources);
                continue;
            }
            out.push_back({code, std::u16string(parser.LexemView()), source, parser.CurrPos()});
        }
    } catch (const script::EParserError&) {
        out.push_back({TokenEnd - 1, {}, source, 0});  // an unreadable token: nothing after it is trusted
    }
}

// The tokens of a statement, read from its start; asking past the tokens read from a prefix marks
// the cursor as starved, and the statement is then classified again from its whole text.
class Cursor {
public:
    Cursor(const std::vector<Token>& tokens, bool complete) : tokens_(tokens), complete_(complete) {}

    const Token& At(std::size_t i) {
        if (i < tokens_.size()) return tokens_[i];
        if (!complete_) starved_ = true;
        return end_;
    }
    bool AtEnd(std::size_t i) { return At(i).code == TokenEnd; }
    // A plain (unquoted) word or keyword, compared without case.
    bool Word(std::size_t i, std::u16string_view word) {
        const Token& t = At(i);
        if (t.code != TokenIdent && t.code < 29) return false;
        return !t.text.empty() && t.text[0] != u'`' && platform::SameTextAscii(t.text, word);
    }
    bool Symbol(std::size_t i, char16_t symbol) {
        const Token& t = At(i);
        return t.code != TokenIdent && t.code != script::TokenString && t.text.size() == 1 && t.text[0] == symbol;
    }
    // A name (one part, or two parts joined by "."); `i` moves past it. False when there is none.
    // The lexer ends a quoted name at a doubled backquote: quoted pieces that touch are one name.
    bool Name(std::size_t& i, TStatementName& name) {
        name.clear();
        for (;;) {
            const Token& t = At(i);
            if (t.code != TokenIdent && t.code < 29) return false;
            std::u16string part = Unquoted(t.text);
            ++i;
            while (IsQuoted(t) && IsQuoted(At(i)) && Touching(At(i - 1), At(i))) {
                part += u'`';
                part += Unquoted(At(i).text);
                ++i;
            }
            name.push_back(std::move(part));
            if (name.size() == 2 || !Symbol(i, u'.')) return true;
            ++i;
        }
    }
    bool Starved() const { return starved_; }

private:
    static bool IsQuoted(const Token& t) { return t.code == TokenIdent && t.text.size() >= 2 && t.text.front() == u'`'; }
    static bool Touching(const Token& a, const Token& b) { return a.source == b.source && a.end == b.start(); }
    static std::u16string Unquoted(const std::u16string& text) {
        if (text.size() < 2 || text.front() != u'`' || text.back() != u'`') return text;
        std::u16string out;
        for (std::size_t k = 1; k + 1 < text.size(); ++k) {
            out += text[k];
            if (text[k] == u'`' && k + 2 < text.size() && text[k + 1] == u'`') ++k;
        }
        return out;
    }

    const std::vector<Token>& tokens_;
    bool complete_;
    bool starved_ = false;
    Token end_;
};

TDumpStatement Make(TDumpStatementKind kind, std::vector<TStatementName> tables = {}) {
    TDumpStatement s;
    s.Kind = kind;
    s.Tables = std::move(tables);
    return s;
}

// SET with session scope only: no target is GLOBAL / PERSIST / @@global. / @@persist., and it is
// not one of the SET forms that are no variable assignment (TRANSACTION, PASSWORD, ROLE, DEFAULT
// ROLE, STATEMENT ... FOR).
TDumpStatement ClassifySet(Cursor& c) {
    for (const char16_t* w : {u"TRANSACTION", u"PASSWORD", u"ROLE", u"DEFAULT", u"STATEMENT"})
        if (c.Word(1, w)) return Make(dskOther);
    int depth = 0;
    bool targetNext = true;
    for (std::size_t i = 1; !c.AtEnd(i); ++i) {
        if (targetNext) {
            if (c.Word(i, u"GLOBAL") || c.Word(i, u"PERSIST") || c.Word(i, u"PERSIST_ONLY")) return Make(dskOther);
            if (c.Symbol(i, u'@') && c.Symbol(i + 1, u'@') &&
                (c.Word(i + 2, u"GLOBAL") || c.Word(i + 2, u"PERSIST") || c.Word(i + 2, u"PERSIST_ONLY")))
                return Make(dskOther);
            targetNext = false;
        }
        if (c.Symbol(i, u'(')) ++depth;
        else if (c.Symbol(i, u')')) --depth;
        else if (depth == 0 && c.Symbol(i, u',')) targetNext = true;
    }
    return Make(dskSet);
}

TDumpStatement ClassifyInsert(Cursor& c) {
    std::size_t i = 1;
    while (c.Word(i, u"LOW_PRIORITY") || c.Word(i, u"DELAYED") || c.Word(i, u"HIGH_PRIORITY") || c.Word(i, u"IGNORE"))
        ++i;
    if (!c.Word(i, u"INTO")) return Make(dskOther);
    ++i;
    TStatementName table;
    if (!c.Name(i, table)) return Make(dskOther);
    if (c.Symbol(i, u'(')) {  // the column list
        int depth = 0;
        for (; !c.AtEnd(i); ++i) {
            if (c.Symbol(i, u'(')) ++depth;
            else if (c.Symbol(i, u')') && --depth == 0) break;
        }
        if (c.AtEnd(i)) return Make(dskOther);
        ++i;
    }
    if (!c.Word(i, u"VALUES") && !c.Word(i, u"VALUE")) return Make(dskOther);
    return Make(dskInsert, {table});
}

TDumpStatement ClassifyDrop(Cursor& c) {
    if (c.Word(1, u"TEMPORARY")) return Make(dskOther);
    if (!c.Word(1, u"TABLE")) return Make(dskSchemaChange);
    std::size_t i = 2;
    if (c.Word(i, u"IF") && c.Word(i + 1, u"EXISTS")) i += 2;
    std::vector<TStatementName> tables;
    for (;;) {
        TStatementName name;
        if (!c.Name(i, name)) return Make(dskSchemaChange);
        tables.push_back(std::move(name));
        if (!c.Symbol(i, u',')) break;
        ++i;
    }
    if (c.Word(i, u"RESTRICT") || c.Word(i, u"CASCADE")) ++i;
    if (!c.AtEnd(i)) return Make(dskSchemaChange);
    return Make(dskDropTable, std::move(tables));
}

TDumpStatement ClassifyCreate(Cursor& c) {
    std::size_t i = 1;
    if (c.Word(i, u"OR") && c.Word(i + 1, u"REPLACE")) i += 2;
    if (c.Word(i, u"TEMPORARY")) return Make(dskOther);
    if (!c.Word(i, u"TABLE")) return Make(dskSchemaChange);
    ++i;
    if (c.Word(i, u"IF") && c.Word(i + 1, u"NOT") && c.Word(i + 2, u"EXISTS")) i += 3;
    TStatementName table;
    if (!c.Name(i, table)) return Make(dskSchemaChange);
    // A table made from another table or from a query reads that table's structure or rows.
    if (c.Word(i, u"LIKE") || (c.Symbol(i, u'(') && (c.Word(i + 1, u"LIKE") || c.Word(i + 1, u"SELECT"))))
        return Make(dskSchemaChange);
    int depth = 0;
    bool primaryKey = false, innoDB = false, references = false;
    for (; !c.AtEnd(i); ++i) {
        if (c.Word(i, u"REFERENCES")) references = true;
        if (c.Symbol(i, u'(')) {
            ++depth;
        } else if (c.Symbol(i, u')')) {
            --depth;
        } else if (depth == 0 && (c.Word(i, u"SELECT") || c.Word(i, u"AS") || c.Word(i, u"WITH") || c.Word(i, u"VALUES"))) {
            return Make(dskSchemaChange);
        } else if (depth == 1 && c.Word(i, u"PRIMARY") && c.Word(i + 1, u"KEY")) {
            primaryKey = true;  // a column's or the table's key: both are PRIMARY KEY at the column list's level
        } else if (depth == 0 && c.Word(i, u"ENGINE")) {
            const std::size_t value = c.Symbol(i + 1, u'=') ? i + 2 : i + 1;
            innoDB = c.Word(value, u"InnoDB");
        }
    }
    TDumpStatement s = Make(dskCreateTable, {table});
    s.KeyOrdered = primaryKey && innoDB;
    s.References = references;
    return s;
}

bool IsHexDigit(char16_t c) { return IsAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// EXECUTE IMMEDIATE with a hexadecimal literal, bare or as CONVERT(0x... USING charset): the dump
// writer's form of a create statement whose text could not be written as it is. The statement it
// runs is read from the literal: a structure change is one, anything else is "other". `rest` is
// the text after IMMEDIATE.
TDumpStatement ClassifyExecuteImmediate(std::u16string_view rest) {
    std::size_t i = 0;
    auto blanks = [&] {
        while (i < rest.size() && IsBlank(rest[i])) ++i;
    };
    auto word = [&](std::u16string_view w) {
        if (rest.size() - i < w.size() || !platform::SameTextAscii(rest.substr(i, w.size()), w)) return false;
        i += w.size();
        return true;
    };
    blanks();
    const bool convert = word(u"CONVERT");
    if (convert) {
        blanks();
        if (i >= rest.size() || rest[i] != u'(') return Make(dskOther);
        ++i;
        blanks();
    }
    if (!word(u"0x")) return Make(dskOther);
    const std::size_t digits = i;
    while (i < rest.size() && IsHexDigit(rest[i])) ++i;
    const std::u16string_view hex = rest.substr(digits, i - digits);
    if (hex.empty() || hex.size() % 2 != 0 || (i < rest.size() && !IsBlank(rest[i]) && rest[i] != u')'))
        return Make(dskOther);
    blanks();
    if (convert) {
        if (!word(u"USING") || i >= rest.size() || !IsBlank(rest[i])) return Make(dskOther);
        blanks();
        const std::size_t name = i;
        while (i < rest.size() && (IsAsciiDigit(rest[i]) || (rest[i] >= u'a' && rest[i] <= u'z') ||
                                   (rest[i] >= u'A' && rest[i] <= u'Z') || rest[i] == u'_'))
            ++i;
        if (i == name) return Make(dskOther);
        blanks();
        if (i >= rest.size() || rest[i] != u')') return Make(dskOther);
        ++i;
        blanks();
    }
    if (i != rest.size()) return Make(dskOther);
    // The bytes one character each: enough to read the statement's words.
    std::u16string inner;
    inner.reserve(hex.size() / 2);
    auto value = [](char16_t c) { return IsAsciiDigit(c) ? c - u'0' : (c | 0x20) - u'a' + 10; };
    for (std::size_t k = 0; k < hex.size(); k += 2)
        inner += static_cast<char16_t>(value(hex[k]) * 16 + value(hex[k + 1]));
    switch (ClassifyDumpStatement(inner).Kind) {
        case dskSchemaChange:
        case dskCreateTable:
        case dskDropTable:
            return Make(dskSchemaChange);
        default:
            return Make(dskOther);
    }
}

TDumpStatement Classify(Cursor& c, std::u16string_view sql) {
    if (c.AtEnd(0)) return Make(dskCommentOnly);
    if (c.Word(0, u"EXECUTE") && c.Word(1, u"IMMEDIATE")) {
        const Token& immediate = c.At(1);
        if (immediate.source != 0) return Make(dskOther);  // inside a conditional comment
        return ClassifyExecuteImmediate(sql.substr(static_cast<std::size_t>(immediate.end)));
    }
    if (c.Word(0, u"SET")) return ClassifySet(c);
    if (c.Word(0, u"USE")) return Make(dskUse);
    if (c.Word(0, u"BEGIN") && c.AtEnd(1)) return Make(dskBegin);
    if (c.Word(0, u"COMMIT") && c.AtEnd(1)) return Make(dskCommit);
    if (c.Word(0, u"INSERT") || c.Word(0, u"REPLACE")) return ClassifyInsert(c);
    if (c.Word(0, u"LOCK") && (c.Word(1, u"TABLES") || c.Word(1, u"TABLE"))) {
        std::size_t i = 2;
        TStatementName table;
        if (c.Name(i, table) && c.Word(i, u"WRITE") && c.AtEnd(i + 1)) return Make(dskLockTableWrite, {table});
        return Make(dskOther);
    }
    if (c.Word(0, u"UNLOCK") && (c.Word(1, u"TABLES") || c.Word(1, u"TABLE")) && c.AtEnd(2))
        return Make(dskUnlockTables);
    if (c.Word(0, u"ALTER")) {
        std::size_t i = 2;
        TStatementName table;
        if (c.Word(1, u"TABLE") && c.Name(i, table) && c.Word(i + 1, u"KEYS") && c.AtEnd(i + 2)) {
            if (c.Word(i, u"DISABLE")) return Make(dskDisableKeys, {table});
            if (c.Word(i, u"ENABLE")) return Make(dskEnableKeys, {table});
        }
        return Make(dskSchemaChange);
    }
    if (c.Word(0, u"DROP")) return ClassifyDrop(c);
    if (c.Word(0, u"CREATE")) return ClassifyCreate(c);
    for (const char16_t* w : {u"RENAME", u"TRUNCATE", u"GRANT", u"REVOKE"})
        if (c.Word(0, w)) return Make(dskSchemaChange);
    return Make(dskOther);
}

}  // namespace

TDumpStatement ClassifyDumpStatement(std::u16string_view sql) {
    std::vector<Token> tokens;
    int sources = 0;
    if (sql.size() > kPrefixChars) {
        Collect(sql.substr(0, kPrefixChars), tokens, sources);
        if (!tokens.empty()) tokens.pop_back();  // it may be cut off by the prefix's end
        Cursor prefix(tokens, false);
        TDumpStatement s = Classify(prefix, sql);
        if (!prefix.Starved()) return s;
        tokens.clear();
    }
    Collect(sql, tokens, sources);
    Cursor whole(tokens, true);
    return Classify(whole, sql);
}

std::optional<TDeferredKeys> DeferSecondaryKeys(std::u16string_view sql) {
    std::vector<Token> tokens;
    int sources = 0;
    Collect(sql, tokens, sources);
    Cursor c(tokens, true);
    std::size_t i = 1;
    if (!c.Word(0, u"CREATE")) return std::nullopt;
    if (c.Word(i, u"OR") && c.Word(i + 1, u"REPLACE")) i += 2;
    if (!c.Word(i, u"TABLE") || c.Word(i + 1, u"IF")) return std::nullopt;
    const std::size_t nameFirst = ++i;
    TStatementName table;
    if (!c.Name(i, table) || !c.Symbol(i, u'(')) return std::nullopt;
    const std::size_t nameLast = i - 1;

    // The column list's items as token ranges [first, last], and what follows it.
    struct Item {
        std::size_t first, last;
    };
    std::vector<Item> items;
    int depth = 0;
    bool listDone = false, innoDB = false;
    std::size_t first = i + 1;
    for (std::size_t k = i; !c.AtEnd(k); ++k) {
        if (c.Word(k, u"REFERENCES") || c.Word(k, u"PARTITION")) return std::nullopt;
        if (c.Symbol(k, u'(')) {
            ++depth;
        } else if (c.Symbol(k, u')')) {
            if (--depth == 0 && !listDone) {
                items.push_back({first, k - 1});
                listDone = true;
            }
        } else if (depth == 1 && !listDone && c.Symbol(k, u',')) {
            items.push_back({first, k - 1});
            first = k + 1;
        } else if (depth == 0 && listDone && c.Word(k, u"ENGINE")) {
            innoDB = c.Word(c.Symbol(k + 1, u'=') ? k + 2 : k + 1, u"InnoDB");
        }
    }
    if (!listDone || !innoDB) return std::nullopt;
    for (const Token& t : tokens)
        if (t.code == TokenEnd - 1) return std::nullopt;  // a part the lexer could not read

    const auto isKey = [&](const Item& item) {
        const std::size_t f = item.first;
        return c.Word(f, u"KEY") || c.Word(f, u"INDEX") ||
               (c.Word(f, u"SPATIAL") && (c.Word(f + 1, u"KEY") || c.Word(f + 1, u"INDEX")));
    };
    // A column: its name comes first, quoted (as the server writes create statements).
    const auto isColumn = [&](const Item& item) {
        const Token& t = c.At(item.first);
        return t.code == TokenIdent && !t.text.empty() && t.text[0] == u'`';
    };
    // An item that stays as it is: a key of another kind, a constraint, a period.
    const auto isOther = [&](const Item& item) {
        for (const char16_t* w : {u"PRIMARY", u"UNIQUE", u"FULLTEXT", u"CONSTRAINT", u"FOREIGN", u"CHECK", u"PERIOD"})
            if (c.Word(item.first, w)) return true;
        return false;
    };
    // The AUTO_INCREMENT columns: a key that starts with one stays where it is.
    std::vector<TStatementName> autoColumns;
    for (const Item& item : items) {
        if (item.first > item.last || !isColumn(item)) continue;
        for (std::size_t k = item.first + 1; k <= item.last; ++k) {
            if (!c.Word(k, u"AUTO_INCREMENT")) continue;
            std::size_t at = item.first;
            TStatementName column;
            if (c.Name(at, column)) autoColumns.push_back(std::move(column));
            break;
        }
    }
    const auto source0 = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k <= to; ++k)
            if (c.At(k).source != 0) return false;
        return true;
    };
    if (!source0(nameFirst, nameLast)) return std::nullopt;
    const auto slice = [&](std::size_t from, std::size_t to) {
        const auto start = static_cast<std::size_t>(c.At(from).start());
        return sql.substr(start, static_cast<std::size_t>(c.At(to).end) - start);
    };

    // Which keys go: every plain or spatial key after the last one that has to stay (one that starts
    // with the AUTO_INCREMENT column), so that the kept ones do not move ahead of the others.
    std::vector<bool> goes(items.size(), false);
    bool seenColumn = false;
    for (std::size_t n = 0; n < items.size(); ++n) {
        const Item& item = items[n];
        if (item.first > item.last) return std::nullopt;
        if (isColumn(item)) seenColumn = true;
        if (isColumn(item) || isOther(item)) continue;
        if (!isKey(item)) return std::nullopt;  // something else: where the server puts it is not known here
        if (!seenColumn || !source0(item.first - 1, item.last)) return std::nullopt;
        std::size_t open = item.first;
        while (open <= item.last && !c.Symbol(open, u'(')) ++open;
        std::size_t at = open + 1;
        TStatementName column;
        if (open > item.last || !c.Name(at, column)) return std::nullopt;
        if (std::find(autoColumns.begin(), autoColumns.end(), column) != autoColumns.end()) {
            std::fill(goes.begin(), goes.end(), false);
            continue;
        }
        goes[n] = true;
    }

    TDeferredKeys out;
    std::size_t copied = 0;  // the statement's text up to here is in out.Create
    for (std::size_t n = 0; n < items.size(); ++n) {
        if (!goes[n]) continue;
        const Item& item = items[n];
        // The key goes with the comma before it.
        const auto cut = static_cast<std::size_t>(c.At(item.first - 1).start());
        out.Create += sql.substr(copied, cut - copied);
        copied = static_cast<std::size_t>(c.At(item.last).end);
        out.AddKeys += out.AddKeys.empty() ? u"ALTER TABLE " + std::u16string(slice(nameFirst, nameLast)) + u" ADD "
                                           : std::u16string(u", ADD ");
        out.AddKeys += slice(item.first, item.last);
    }
    if (out.AddKeys.empty()) return std::nullopt;
    out.Create += sql.substr(copied);
    return out;
}

bool IsDataStatementOf(const TDumpStatement& statement, const TStatementName& table) {
    switch (statement.Kind) {
        case dskBegin:
        case dskCommit:
        case dskUnlockTables:
            return true;
        case dskDisableKeys:
        case dskEnableKeys:
        case dskInsert:
            return !statement.Tables.empty() && statement.Tables.front() == table;
        default:
            return false;
    }
}

bool HasDumpWriterHeader(std::u16string_view firstStatement) {
    script::TMySQLParser parser{std::u16string(firstStatement.substr(0, kPrefixChars))};
    parser.SetOmitBlank(true);
    parser.SetOmitComment(false);
    try {
        return parser.GetNextToken() == TokenComment && parser.LexemView().starts_with(u"-- Dump writer version:");
    } catch (const script::EParserError&) {
        return false;
    }
}

}  // namespace dump
