#include "dump/RestoreCheck.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "platform/Text.h"
#include "script/Parser.h"
#include "script/ScriptProcessor.h"

namespace dump {

namespace {

constexpr std::string_view kHeaderLine = "-- Dump writer version: ";
// The dump writer saves settings at the start of a script ("/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE,
// ...") and puts them back at its end; the character-set lines, when it wrote them, come last.
constexpr std::u16string_view kSavesCollation = u"/*!40101 SET @OLD_COLLATION_CONNECTION=@@COLLATION_CONNECTION */";
constexpr std::u16string_view kClosesCollation = u"/*!40101 SET COLLATION_CONNECTION=@OLD_COLLATION_CONNECTION */";

bool StartsWith(std::u16string_view s, std::u16string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// "/*!" and a five-digit version, then `rest`: the start of a version comment the dump writer writes.
bool IsVersionComment(std::u16string_view s, std::u16string_view rest) {
    constexpr std::u16string_view open = u"/*!";
    if (!StartsWith(s, open) || s.size() < open.size() + 5) return false;
    for (std::size_t i = open.size(); i < open.size() + 5; ++i)
        if (s[i] < u'0' || s[i] > u'9') return false;
    return StartsWith(s.substr(open.size() + 5), rest);
}

// One of the dump writer's closing lines: a version comment that puts a setting back from the
// variable the start saved it in, "/*!40101 SET SQL_MODE=@OLD_SQL_MODE */" (the same name on both
// sides, so a routine's "SET SQL_MODE=@OLD_OBJECT_SQL_MODE" is not one).
bool IsClosingLine(std::u16string_view s) {
    constexpr std::u16string_view set = u" SET ", from = u"=@OLD_", close = u" */";
    if (!IsVersionComment(s, set) || s.size() < 3 + 5 + set.size() + close.size()) return false;
    s.remove_prefix(3 + 5 + set.size());
    if (s.substr(s.size() - close.size()) != close) return false;
    s.remove_suffix(close.size());
    const std::size_t eq = s.find(from);
    return eq != std::u16string_view::npos && eq > 0 && s.substr(0, eq) == s.substr(eq + from.size());
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

std::u16string_view TrimBlanks(std::u16string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool EqualsWord(std::u16string_view lexem, std::u16string_view word) { return platform::SameTextAscii(lexem, word); }

// Bytes of a statement as the restore sends it: UTF-8 for a script with a byte order mark, the
// code units as bytes otherwise (each is at most 0xFF there).
std::uint64_t SentBytes(std::u16string_view sql, bool utf8) {
    if (!utf8) return sql.size();
    std::uint64_t n = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char16_t c = sql[i];
        if (c < 0x80) {
            n += 1;
        } else if (c < 0x800) {
            n += 2;
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < sql.size() && sql[i + 1] >= 0xDC00 && sql[i + 1] <= 0xDFFF) {
            n += 4;
            ++i;
        } else {
            n += 3;
        }
    }
    return n;
}

std::string AsSent(std::u16string_view text, bool utf8) {
    if (utf8) return platform::Utf16ToUtf8(text);
    std::string bytes;
    bytes.reserve(text.size());
    for (char16_t c : text) bytes.push_back(static_cast<char>(c & 0xFF));
    return bytes;
}

// A name as written (quoted with backquotes or double quotes, or bare) without its quotes.
std::u16string Unquote(std::u16string_view name) {
    if (name.size() >= 2 && (name.front() == u'`' || name.front() == u'"') && name.back() == name.front()) {
        const char16_t q = name.front();
        std::u16string out;
        for (std::size_t i = 1; i + 1 < name.size(); ++i) {
            out += name[i];
            if (name[i] == q && i + 2 < name.size() && name[i + 1] == q) ++i;
        }
        return out;
    }
    return std::u16string(name);
}

// Line ends in `text` (CR LF, LF or a lone CR each count once).
std::int64_t LineBreaks(std::u16string_view text) {
    std::int64_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == u'\n' || (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n'))) ++n;
    return n;
}

// Code of a statement: the text after its leading blanks and comments. Executable comments
// ("/*!40101 SET NAMES utf8mb4 */") are code for the server and stay.
std::u16string_view CodeOf(std::u16string_view sql) {
    sql = TrimBlanks(sql);
    // Only a statement that starts like a comment needs the lexer (rows never do).
    if (sql.empty() || (sql.front() != u'-' && sql.front() != u'/' && sql.front() != u'#')) return sql;
    script::TMySQLParser lexer{std::u16string(sql)};
    lexer.SetOmitBlank(false);
    lexer.SetOmitComment(false);
    lexer.SetUppered(false);
    lexer.SetQuotedString(true);
    std::size_t skipped = 0;
    for (;;) {
        const int code = lexer.GetNextToken();
        const std::u16string_view lexem = lexer.LexemView();
        if (code == script::TokenBlank || (code == script::TokenComment && !StartsWith(lexem, u"/*!"))) {
            skipped += lexem.size();
            continue;
        }
        break;
    }
    return TrimBlanks(sql.substr(std::min(skipped, sql.size())));
}

// The first `most` words of a statement, read with the lexer (comments, executable ones included,
// are passed over: "CREATE DATABASE /*!32312 IF NOT EXISTS*/ `x`"); a quoted name written in
// several adjacent pieces ("`a``b`") is one word.
std::vector<std::u16string> LeadingWords(std::u16string_view sql, std::size_t most) {
    script::TMySQLParser lexer{std::u16string(sql)};
    lexer.SetOmitBlank(false);
    lexer.SetOmitComment(false);
    lexer.SetUppered(false);
    lexer.SetQuotedString(true);
    std::vector<std::u16string> words;
    bool adjacent = false;
    while (words.size() < most) {
        const int code = lexer.GetNextToken();
        if (code == script::TokenEnd) break;
        if (code == script::TokenBlank || code == script::TokenComment) {
            adjacent = false;
            continue;
        }
        const std::u16string_view lexem = lexer.LexemView();
        if (adjacent && !words.empty() && !lexem.empty() && (lexem.front() == u'`' || lexem.front() == u'"') &&
            words.back().front() == lexem.front()) {
            words.back() += lexem;
        } else {
            words.emplace_back(lexem);
        }
        adjacent = true;
    }
    return words;
}

// The code of a statement (CodeOf) after its leading comments of every kind: the lexer does not
// take "--" followed by a line break, tab or other control character for a comment, but the server
// does ("--\n", as the peer's dumps write between their comment lines).
std::u16string_view StatementStart(std::u16string_view sql) {
    for (;;) {
        sql = CodeOf(sql);
        if (sql.size() < 2 || sql[0] != u'-' || sql[1] != u'-' || (sql.size() > 2 && sql[2] > u' ')) return sql;
        const std::size_t end = sql.find_first_of(u"\r\n");
        if (end == std::u16string_view::npos) return sql.substr(sql.size());
        sql.remove_prefix(end);
    }
}

bool IsDatabaseStatement(const std::vector<std::u16string>& words) {
    return words.size() >= 2 && (EqualsWord(words[0], u"DROP") || EqualsWord(words[0], u"CREATE")) &&
           (EqualsWord(words[1], u"DATABASE") || EqualsWord(words[1], u"SCHEMA"));
}

// The database a DROP DATABASE/SCHEMA, CREATE DATABASE/SCHEMA or USE statement names (its first
// words). Empty for any other statement.
std::u16string DatabaseOf(const std::vector<std::u16string>& words) {
    // What follows USE may be dropped or replaced table by table.
    if (words.size() == 2 && EqualsWord(words[0], u"USE")) return Unquote(words[1]);
    if (words.size() < 3 || !IsDatabaseStatement(words)) return {};
    std::size_t at = 2;
    if (EqualsWord(words[at], u"IF")) {
        ++at;
        if (at < words.size() && EqualsWord(words[at], u"NOT")) ++at;
        if (at < words.size() && EqualsWord(words[at], u"EXISTS")) ++at;
    }
    if (at >= words.size()) return {};
    return Unquote(words[at]);
}

// Does a statement (its first words) work in the current database? Settings, client-side words,
// statements on whole databases and those the lexer sees as comments only (the executable
// comments of a dump's start) do not.
bool NeedsCurrentDatabase(const std::vector<std::u16string>& words) {
    if (words.empty() || IsDatabaseStatement(words)) return false;
    for (const char16_t* free : {u"SET", u"USE", u"DELIMITER"})
        if (EqualsWord(words[0], free)) return false;
    return true;
}

// Is the first line the dump writer's header line? Reads the first bytes (after a byte order mark)
// and puts the stream back to its start.
bool HasHeaderLine(std::istream& in) {
    in.clear();
    in.seekg(0);
    char buf[2 + 2 * kHeaderLine.size()] = {};
    in.read(buf, sizeof buf);
    const auto got = static_cast<std::size_t>(in.gcount());
    in.clear();
    in.seekg(0);
    std::string_view bytes(buf, got);
    std::string text;
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            if (bytes[i + 1] != '\0') break;
            text.push_back(bytes[i]);
        }
    } else if (bytes.size() >= 3 && bytes.substr(0, 2) == "\xEF\xBB") {
        text = std::string(bytes.substr(3));
    } else {
        text = std::string(bytes);
    }
    return text.compare(0, kHeaderLine.size(), kHeaderLine) == 0;
}

class SurveyOwner : public script::TScriptProcessorOwner {
public:
    SurveyOwner(std::istream& in, TScriptSurvey& survey) : in_(in), survey_(survey) {}

    const std::vector<std::u16string>& SQLLines() const override { return lines_; }
    std::istream* Stream() const override { return &in_; }

    void ExecuteStatementHook(script::TBaseScriptProcessor& processor, const std::u16string& sql, int type,
                              script::TScriptParams*, bool&, bool& omit) override {
        if (type == script::stDelimiterError) {
            // Not sent either, but the restore will report it as a failing statement.
            if (survey_.CommandErrors++ == 0) {
                // The statement starts at the comments before the command: the command's own line.
                const std::u16string_view code = CodeOf(sql);
                const std::size_t at = code.empty() ? 0 : static_cast<std::size_t>(code.data() - sql.data());
                survey_.FirstCommandErrorLine = FStartLine + LineBreaks(std::u16string_view(sql).substr(0, at));
                survey_.FirstCommandError = script::kDelimiterWithoutValue;
            }
            return;
        }
        if (omit) return;  // DELIMITER commands never reach the server
        if (TrimBlanks(sql).empty()) return;
        const bool utf8 = processor.GetEncoding().value_or(script::TEncoding::Default) != script::TEncoding::Default;
        ++survey_.Statements;
        const std::uint64_t bytes = SentBytes(sql, utf8);
        if (bytes > survey_.LargestStatementBytes) {
            survey_.LargestStatementBytes = bytes;
            survey_.LargestStatementLine = FStartLine;
        }
        // Comments alone (the header, a comment after the last statement) say nothing of the end.
        const std::u16string_view text = CodeOf(sql);
        if (text.empty()) return;
        if (IsVersionComment(text, u" SET @OLD_")) survey_.SavesSettings = true;
        if (text == kSavesCollation) savesCollation_ = true;
        last_ = text;
        // The first words of each statement: does it work in a database before any USE chose one,
        // and which database does it name.
        const std::u16string_view start = StatementStart(text);
        const std::vector<std::u16string> words = LeadingWords(start.substr(0, 4096), 7);
        if (!words.empty() && EqualsWord(words[0], u"USE")) namedDatabase_ = true;
        if (!namedDatabase_ && survey_.FirstStatementWithoutDatabaseLine < 0 && NeedsCurrentDatabase(words))
            survey_.FirstStatementWithoutDatabaseLine =
                FStartLine + LineBreaks(std::u16string_view(sql).substr(0, static_cast<std::size_t>(start.data() - sql.data())));
        if (const std::u16string name = DatabaseOf(words); !name.empty()) {
            std::string bytesName = AsSent(name, utf8);
            if (std::find(survey_.Databases.begin(), survey_.Databases.end(), bytesName) == survey_.Databases.end()) {
                survey_.Databases.push_back(std::move(bytesName));
            }
        }
    }

    // The character-set lines come last of all; without them, the table section's lines (the SQL
    // mode's and any setting saved with it) do.
    void Finish() { survey_.Closed = savesCollation_ ? last_ == kClosesCollation : IsClosingLine(last_); }

private:
    std::istream& in_;
    TScriptSurvey& survey_;
    std::vector<std::u16string> lines_;
    std::u16string last_;
    bool savesCollation_ = false;
    bool namedDatabase_ = false;  // a USE statement came
};

}  // namespace

TScriptSurvey SurveyScript(std::istream& script, const std::function<void(int percent)>& progress, std::int64_t size) {
    TScriptSurvey survey;
    survey.DumpFormat = HasHeaderLine(script);
    if (size < 0) {
        script.clear();
        script.seekg(0, std::ios::end);
        const auto end = script.tellg();
        size = end == std::istream::pos_type(-1) ? 0 : static_cast<std::int64_t>(end);
        script.clear();
        script.seekg(0);
    }

    SurveyOwner owner(script, survey);
    script::TMySQLScriptProcessor processor(owner);
    processor.Init(script);
    std::int64_t total = size;
    if (const script::TParser* parser = processor.Parser()) {
        total -= parser->StartStreamPosition();
        if (processor.GetEncoding() == script::TEncoding::UTF16LE) total /= 2;
    }
    int last = -1;
    while (processor.ExecuteNextStatement()) {
        if (progress && total > 0) {
            const int percent = std::min(100, static_cast<int>(std::trunc(static_cast<double>(owner.FStartPos) /
                                                                          static_cast<double>(total) * 100.0)));
            if (percent != last) progress(last = percent);
        }
    }
    owner.Finish();
    if (progress && last != 100) progress(100);
    return survey;
}

}  // namespace dump
