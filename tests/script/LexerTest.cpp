// Lexer: tables, token codes and lexems, positions and lines, errors, and stream decoding across
// block boundaries.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Text.h"
#include "script/Parser.h"

using namespace script;

namespace {

// One scanned token as the tests compare it. The code is either a Token constant such as
// TokenIdent or a number from the lexem tables (17 for ";", 147 for SELECT). Positions are not
// part of it, so token lists read from memory and from a stream can be compared whole.
struct Tok {
    int code;
    std::u16string lexem;
    bool operator==(const Tok&) const = default;
};

// gtest finds this by argument-dependent lookup when a comparison of tokens fails. The lexem is
// turned into UTF-8 first because a char stream has no inserter for UTF-16 strings.
std::ostream& operator<<(std::ostream& os, const Tok& t) {
    return os << "{" << t.code << ", \"" << platform::Utf16ToUtf8(t.lexem) << "\"}";
}

// The options the statement splitter uses: blanks and comments returned, quotes kept, case kept.
void ScriptOptions(TParser& p) {
    // A new lexer omits blanks, upper-cases keywords and strips the quotes of strings, so a test
    // that wants the exact input text back has to call this before it reads the first token.
    p.SetOmitBlank(false);
    p.SetOmitComment(false);
    p.SetUppered(false);
    p.SetQuotedString(true);
    p.SetAdvancedStringParsing(true);
}

// Reads until TokenEnd, which is not stored, so an empty text gives an empty list. The counter
// caps the result at 100,000 tokens and ends the loop even if the lexer stops advancing.
std::vector<Tok> Tokens(TParser& p) {
    std::vector<Tok> out;
    for (int guard = 0; guard < 100000; ++guard) {
        const int c = p.GetNextToken();
        if (c == TokenEnd) break;
        out.push_back({c, p.Lexem()});
    }
    return out;
}

// Scans a text held in memory. The stream tests use the result as their reference: the same
// characters read in blocks must give the same list.
std::vector<Tok> MySQLTokens(const std::u16string& text) {
    TMySQLParser p(text);
    ScriptOptions(p);
    return Tokens(p);
}

// Joins the lexems without separators. With the options of ScriptOptions the tokens cover the
// input without gaps or overlaps, so the result must equal the scanned text.
std::u16string Concat(const std::vector<Tok>& toks) {
    std::u16string s;
    for (const auto& t : toks) s += t.lexem;
    return s;
}

// Serves both for readable failure messages and for turning a test text into the bytes of a
// stream.
std::string Bytes(const std::u16string& s) { return platform::Utf16ToUtf8(s); }

}  // namespace

// ---- Tables ------------------------------------------------------------------------------------

TEST(LexemTables, CommonSymbolsAreThe28AsciiSymbolsInCodeOrder) {
    const TLexemList& t = CommonSymbolLexems();
    ASSERT_EQ(t.Count(), 28u);
    // The place in this string fixes the code: index plus one. "/" is at index 14 and has code 15;
    // ":" follows at index 15 with code 16, since the digits that lie between them in ASCII are no
    // symbols and take no code.
    const std::u16string expected = u"!\"#$%&'()*+,-./:;<=>?@[\\]^_`";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const TLexem* e = t.FindAscii(expected[i]);
        ASSERT_NE(e, nullptr) << i;
        EXPECT_EQ(e->Code, static_cast<int>(i) + 1) << static_cast<char>(expected[i]);
    }
    EXPECT_EQ(t.TextByCode(15), u"/");
    EXPECT_EQ(t.TextByCode(17), u";");
    EXPECT_EQ(t.TextByCode(27), u"_");
    EXPECT_EQ(t.TextByCode(28), u"`");
}

TEST(LexemTables, SqlSymbolsAndKeywords) {
    const TLexemList& sym = SQLSymbolLexems();
    EXPECT_EQ(sym.Count(), 11u);
    EXPECT_EQ(sym.MaxLength(), 1u);
    // The SQL list is a subset of the common symbols and keeps their codes, so ";" is 17 in both.
    // Code that tests for a symbol by number works with either list.
    const std::vector<std::pair<char16_t, int>> symbols = {{u'(', 8},  {u')', 9},  {u'*', 10}, {u',', 12},
                                                           {u'.', 14}, {u'/', 15}, {u':', 16}, {u';', 17},
                                                           {u'=', 19}, {u'?', 21}, {u'@', 22}};
    for (auto [c, code] : symbols) {
        ASSERT_NE(sym.FindAscii(c), nullptr);
        EXPECT_EQ(sym.FindAscii(c)->Code, code);
    }
    // "<" has a code in the common list but none here, which is why the MySQL lexer returns it as
    // a plain TokenSymbol in the "lessEqual" case.
    EXPECT_EQ(sym.FindAscii(u'<'), nullptr);
    EXPECT_EQ(SQLKeywordLexems().Count(), 50u);
    EXPECT_EQ(MySQLKeywordLexems().Count(), 78u);
    EXPECT_EQ(CommonKeywordLexems().Count(), 3u);
}

TEST(LexemTables, KeywordCodes) {
    // A change to one of these numbers breaks callers that test for the literal code, as the tests
    // below do with 147 for SELECT, 1005 for DELIMITER and 116 for FROM.
    const std::vector<std::pair<std::u16string, int>> cases = {
        {u"ALL", 100},  {u"BEGIN", 103},   {u"END", 112},       {u"INTO", 123},       {u"OR", 134},
        {u"OUTER", 137}, {u"RELEASE", 142}, {u"VALUES", 157},    {u"ALTER", 1000},     {u"CREATE", 1003},
        {u"DELIMITER", 1005}, {u"FUNCTION", 1011}, {u"PROCEDURE", 1016}, {u"TRIGGER", 1023}, {u"USE", 1024},
        {u"LOOP", 1025}, {u"REPEAT", 1026}, {u"WHILE", 1027}, {u"STRAIGHT_JOIN", 1022}, {u"CHARSET", 1001}};
    for (const auto& [word, code] : cases) {
        const TLexem* e = MySQLKeywordLexems().Find(word.data(), word.size());
        ASSERT_NE(e, nullptr) << Bytes(word);
        EXPECT_EQ(e->Code, code) << Bytes(word);
    }
    // Words missing from the table reach the caller as TokenIdent, so they have to be told apart
    // by their text, not by a code.
    for (const std::u16string w : {u"TABLE", u"VIEW", u"IF", u"DROP", u"DEFINER"})
        EXPECT_EQ(MySQLKeywordLexems().Find(w.data(), w.size()), nullptr) << Bytes(w);
    // CREATE has code 1003 in the MySQL list but is unknown to the SQL list, so the same word is a
    // keyword in one dialect and an identifier in the other.
    EXPECT_EQ(SQLKeywordLexems().Find(u"CREATE", 6), nullptr);
}

TEST(LexemTables, PerLengthIndexIsSortedAndRebuiltAfterAChange) {
    // The entries are given out of order and "abc" in lower case. The list stores the text in
    // upper case, as the lookup of ABC through the index shows below.
    TLexemList t{{u"ZED", 3}, {u"abc", 1}, {u"ABD", 2}, {u"LONGER", 4}};
    EXPECT_EQ(t.MaxLength(), 6u);
    // The index for a length holds positions in the list, sorted by text. For length 3 the order
    // is ABC, ABD, ZED, so its first entry points at the second element added.
    const auto* idx = t.GetIndex(3);
    ASSERT_NE(idx, nullptr);
    ASSERT_EQ(idx->size(), 3u);
    EXPECT_EQ(t[static_cast<std::size_t>((*idx)[0])].Text, u"ABC");
    EXPECT_EQ(t[static_cast<std::size_t>((*idx)[2])].Text, u"ZED");
    // No entry has 7 or 0 characters, and the answer is then a null pointer and not an empty
    // index, so callers must check it.
    EXPECT_EQ(t.GetIndex(7), nullptr);
    EXPECT_EQ(t.GetIndex(0), nullptr);
    // The per-length index has already been built at this point. Adding a longer word must raise
    // the maximum length from 6 to 10 and make the new word findable, which fails if the old index
    // is kept.
    t.Add(u"muchlonger", 5);
    EXPECT_EQ(t.MaxLength(), 10u);
    ASSERT_NE(t.Find(u"MUCHLONGER", 10), nullptr);
    EXPECT_EQ(t.Find(u"MUCHLONGER", 10)->Code, 5);
}

TEST(LexemTables, IndexBuiltOnceUnderConcurrentFirstUse) {
    TLexemList t(MySQLKeywordLexems());
    std::vector<std::thread> threads;
    // Four threads add to this counter at once, so it has to be atomic. Each thread makes 1,000
    // lookups and every one must succeed, even those made while the index is being built: 4 times
    // 1,000 gives 4,000.
    std::atomic<int> found{0};
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i)
                if (t.Find(u"DELIMITER", 9)) ++found;
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(found.load(), 4000);
}

// ---- Tokens ------------------------------------------------------------------------------------

struct TokenCase {
    // Becomes the suffix of the gtest name, so it must be unique within the suite and hold only
    // letters, digits and underscores.
    const char* name;
    std::u16string text;
    std::vector<Tok> tokens;
};

// The empty fixture only ties the parameter type to the suite; the table further down supplies the
// rows.
class MySQLTokenCases : public ::testing::TestWithParam<TokenCase> {};

TEST_P(MySQLTokenCases, TokensAndLexems) {
    const auto& c = GetParam();
    EXPECT_EQ(MySQLTokens(c.text), c.tokens);
}

INSTANTIATE_TEST_SUITE_P(
    Lexer, MySQLTokenCases,
    ::testing::Values(
        TokenCase{"select", u"SELECT 1;", {{147, u"SELECT"}, {TokenBlank, u" "}, {TokenNumber, u"1"}, {17, u";"}}},
        TokenCase{"dashLetter", u"--a", {{TokenSymbol, u"-"}, {TokenSymbol, u"-"}, {TokenIdent, u"a"}}},
        TokenCase{"dashComment",
                  u"-- x y\nz",
                  {{TokenComment, u"-- x y"}, {TokenBlank, u"\n"}, {TokenIdent, u"z"}}},
        TokenCase{"dashSpaceAtEnd", u"a-- ", {{TokenIdent, u"a"}, {TokenComment, u"-- "}}},
        TokenCase{"dashTab", u"--\tx", {{TokenSymbol, u"-"}, {TokenSymbol, u"-"}, {TokenBlank, u"\t"}, {TokenIdent, u"x"}}},
        TokenCase{"dashLineEnd", u"--\n", {{TokenSymbol, u"-"}, {TokenSymbol, u"-"}, {TokenBlank, u"\n"}}},
        TokenCase{"hashInIdent", u"ab#cd", {{TokenIdent, u"ab#cd"}}},
        TokenCase{"hashComment", u"ab #cd\r\n", {{TokenIdent, u"ab"}, {TokenBlank, u" "}, {TokenComment, u"#cd"}, {TokenBlank, u"\r\n"}}},
        TokenCase{"escapedQuote",
                  u"'it\\'s;' x",
                  {{TokenString, u"'it\\'s;'"}, {TokenBlank, u" "}, {TokenIdent, u"x"}}},
        TokenCase{"doubleQuoteString", u"\"a;b\"", {{TokenString, u"\"a;b\""}}},
        TokenCase{"doubledQuote", u"'a''b'", {{TokenString, u"'a'"}, {TokenString, u"'b'"}}},
        TokenCase{"doubledBackquote", u"`a``b`", {{TokenIdent, u"`a`"}, {TokenIdent, u"`b`"}}},
        TokenCase{"backquotedKeyword", u"`select`", {{TokenIdent, u"`select`"}}},
        TokenCase{"unclosedComment", u"/*/", {{TokenComment, u"/*/"}}},
        TokenCase{"unclosedString", u"'abc", {{TokenString, u"'abc"}}},
        TokenCase{"unclosedName", u"`ab\ncd", {{TokenIdent, u"`ab\ncd"}}},
        TokenCase{"trailingBackslash", u"'ab\\", {{TokenString, u"'ab\\"}}},
        TokenCase{"blockComment", u"/*!40101 SET x=1 */;", {{TokenComment, u"/*!40101 SET x=1 */"}, {17, u";"}}},
        // An executable comment ends at a "*/" outside its strings, quoted names and line comments;
        // any other block comment at its first "*/".
        TokenCase{"executableCommentReadsQuotes",
                  u"/*!50001 `v*/x` 'a\\'*/' \"*/\" */;",
                  {{TokenComment, u"/*!50001 `v*/x` 'a\\'*/' \"*/\" */"}, {17, u";"}}},
        TokenCase{"mariadbExecutableComment", u"/*M!100100 'a*/b' */x", {{TokenComment, u"/*M!100100 'a*/b' */"}, {TokenIdent, u"x"}}},
        TokenCase{"executableCommentLineComments",
                  u"/*!1 -- it's */\n# '*/\n--'*/' */x",
                  {{TokenComment, u"/*!1 -- it's */\n# '*/\n--'*/' */"}, {TokenIdent, u"x"}}},
        TokenCase{"executableCommentUnclosedQuote", u"/*!1 'ab */ x", {{TokenComment, u"/*!1 'ab */ x"}}},
        TokenCase{"plainCommentIgnoresQuotes",
                  u"/* it's */x/*+ '*/y/*m! '*/z",
                  {{TokenComment, u"/* it's */"}, {TokenIdent, u"x"}, {TokenComment, u"/*+ '*/"}, {TokenIdent, u"y"},
                   {TokenComment, u"/*m! '*/"}, {TokenIdent, u"z"}}},
        TokenCase{"numbers",
                  u"1.5 1. .5",
                  {{TokenNumber, u"1.5"}, {TokenBlank, u" "}, {TokenNumber, u"1"}, {14, u"."}, {TokenBlank, u" "},
                   {14, u"."}, {TokenNumber, u"5"}}},
        TokenCase{"exponentAndHex",
                  u"1e5 0x1F",
                  {{TokenNumber, u"1"}, {TokenIdent, u"e5"}, {TokenBlank, u" "}, {TokenNumber, u"0"}, {TokenIdent, u"x1F"}}},
        TokenCase{"lessEqual", u"<=", {{TokenSymbol, u"<"}, {19, u"="}}},
        TokenCase{"dollars", u"$$", {{TokenIdent, u"$$"}}},
        TokenCase{"endDollars", u"END$$ END $$", {{TokenIdent, u"END$$"}, {TokenBlank, u" "}, {112, u"END"}, {TokenBlank, u" "}, {TokenIdent, u"$$"}}},
        TokenCase{"keywordCaseKept", u"delimiter Delimiter", {{1005, u"delimiter"}, {TokenBlank, u" "}, {1005, u"Delimiter"}}},
        TokenCase{"nonAsciiLetterNoKeyword", u"SELECTİ", {{TokenIdent, u"SELECTİ"}}},
        TokenCase{"binaryLiteral", u"_binary 'a\\0b'", {{TokenIdent, u"_binary"}, {TokenBlank, u" "}, {TokenString, u"'a\\0b'"}}},
        TokenCase{"symbols",
                  u"a@'h'.`t`",
                  {{TokenIdent, u"a"}, {22, u"@"}, {TokenString, u"'h'"}, {14, u"."}, {TokenIdent, u"`t`"}}},
        TokenCase{"userVariable", u"@@x", {{22, u"@"}, {22, u"@"}, {TokenIdent, u"x"}}},
        TokenCase{"braces", u"{x}~|", {{TokenSymbol, u"{"}, {TokenIdent, u"x"}, {TokenSymbol, u"}"}, {TokenSymbol, u"~"}, {TokenSymbol, u"|"}}},
        TokenCase{"del", u"\x7F", {{TokenSymbol, u"\x7F"}}},
        TokenCase{"crlfBlank", u"a \r\n\r\n\tb", {{TokenIdent, u"a"}, {TokenBlank, u" \r\n\r\n\t"}, {TokenIdent, u"b"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers the default options. Keywords come back in upper case, while a quoted name keeps its case
// and its quotes and is not looked up as a keyword, so `from` stays an identifier.
TEST(Lexer, KeywordsUpperCasedWhenUppered) {
    TMySQLParser p(u"select `from` Values x");
    EXPECT_EQ(p.GetNextToken(), 147);
    EXPECT_EQ(p.Lexem(), u"SELECT");
    EXPECT_EQ(p.GetNextToken(), TokenIdent);  // blanks omitted by default
    EXPECT_EQ(p.Lexem(), u"`from`");
    EXPECT_EQ(p.GetNextToken(), 157);
    EXPECT_EQ(p.Lexem(), u"VALUES");
    EXPECT_EQ(p.GetNextToken(), TokenIdent);
    EXPECT_EQ(p.Lexem(), u"x");
    EXPECT_EQ(p.GetNextToken(), TokenEnd);
    // Reading past the end is allowed: TokenEnd is returned again, so a caller may ask once more
    // without a check.
    EXPECT_EQ(p.GetNextToken(), TokenEnd);
}

// By default the quotes are cut from the lexem. An unclosed string such as 'd loses just its
// opening quote, since there is no closing one to remove.
TEST(Lexer, StringWithoutQuotesAndOmittedComments) {
    TMySQLParser p(u"'ab' /* c */ 'd");
    EXPECT_EQ(p.GetNextToken(), TokenString);
    EXPECT_EQ(p.Lexem(), u"ab");
    EXPECT_EQ(p.GetNextToken(), TokenComment);
    p.SetOmitComment(true);
    EXPECT_EQ(p.GetNextToken(), TokenString);
    EXPECT_EQ(p.Lexem(), u"d");
}

TEST(Lexer, EmptyStringWithoutQuotes) {
    TMySQLParser p(u"'' x");
    EXPECT_EQ(p.GetNextToken(), TokenString);
    EXPECT_EQ(p.Lexem(), u"");
    // The lexem is empty but both quotes have been consumed, so the position moves on by 2.
    // Progress must be judged by position or token code, not by the length of the lexem.
    EXPECT_EQ(p.CurrPos(), 2);
    EXPECT_EQ(p.GetNextToken(), TokenIdent);
}

TEST(Lexer, OmitKeywordsAndInlineComments) {
    TMySQLParser p(u"select #x");
    // With this on, a keyword is no longer told apart from a name: "select" comes back as
    // TokenIdent instead of 147.
    p.SetOmitKeywords(true);
    p.SetOmitInlineComment(true);
    EXPECT_EQ(p.GetNextToken(), TokenIdent);
    EXPECT_EQ(p.GetNextToken(), TokenIdent);  // "#x" is an identifier once line comments are off
    EXPECT_EQ(p.Lexem(), u"#x");
}

TEST(Lexer, GenericAndSqlDialects) {
    {
        // In the generic dialect "//" starts a line comment, double quotes hold a string and "#"
        // is symbol 3. AND has code 29, the next number after the 28 common symbols.
        TParser p(u"a // c\nAND 'x''y' \"q\" #");
        ScriptOptions(p);
        EXPECT_EQ(Tokens(p), (std::vector<Tok>{{TokenIdent, u"a"}, {TokenBlank, u" "}, {TokenComment, u"// c"},
                                               {TokenBlank, u"\n"}, {29, u"AND"}, {TokenBlank, u" "},
                                               {TokenString, u"'x'"}, {TokenString, u"'y'"}, {TokenBlank, u" "},
                                               {TokenString, u"\"q\""}, {TokenBlank, u" "}, {3, u"#"}}));
    }
    {
        // In the SQL dialect double quotes hold a name and a backslash does not escape, so 'a\'
        // ends at the quote after the backslash. "--" starts a comment even right before a line
        // end, where the MySQL lexer sees two minus symbols.
        TSQLParser p(u"-- c\n\"id\" 'a\\' #b$ --\n");
        ScriptOptions(p);
        EXPECT_EQ(Tokens(p), (std::vector<Tok>{{TokenComment, u"-- c"}, {TokenBlank, u"\n"}, {TokenIdent, u"\"id\""},
                                               {TokenBlank, u" "}, {TokenString, u"'a\\'"}, {TokenBlank, u" "},
                                               {TokenIdent, u"#b$"}, {TokenBlank, u" "}, {TokenComment, u"--"},
                                               {TokenBlank, u"\n"}}));
        EXPECT_TRUE(p.IsMacroAllowed(TokenIdent));
        EXPECT_FALSE(p.IsMacroAllowed(TokenString));
    }
}

TEST(Lexer, ConcatenationGivesTheInputBack) {
    // Mixes the token kinds, both kinds of line end and an unterminated name at the end, so a
    // character dropped or returned twice at a token border shows up in the joined text.
    const std::u16string text =
        u"/*M!999999\\- enable the sandbox mode */\r\n-- c\r\nINSERT INTO `t` VALUES (1,'a\\'b',\"c\",NULL),"
        u"(2.5,_binary 'x\\0',0x1F);\r\n# end\r\nDELIMITER ;;\r\nCREATE PROCEDURE p() BEGIN SELECT 1; END ;;\r\n"
        u"`unterminated";
    EXPECT_EQ(Concat(MySQLTokens(text)), text);
}

// ---- Positions, lines, columns -----------------------------------------------------------------

TEST(Lexer, LinesAndColumns) {
    TMySQLParser p(u"a\r\n\r\nb");
    ScriptOptions(p);
    EXPECT_EQ(p.GetNextToken(), TokenIdent);
    EXPECT_EQ(p.GetNextToken(), TokenBlank);
    EXPECT_EQ(p.GetNextToken(), TokenIdent);
    EXPECT_EQ(p.PrevLine(), 2);
    EXPECT_EQ(p.PrevCol(), 0);
    EXPECT_EQ(p.PrevPos(), 5);
    EXPECT_EQ(p.CurrPos(), 6);
    EXPECT_EQ(p.CurrCol(), 1);
}

TEST(Lexer, LineEndsCountedInsideQuotedTextAndComments) {
    struct Case {
        std::u16string text;
        std::int64_t lines;
    };
    // CR LF counts as one line end, a lone CR or LF as one each. The text "\r\r\n\n\n\r" therefore
    // has five: CR, CR LF, LF, LF, CR. A backslash before a line end inside a string must not hide
    // it from the count.
    const std::vector<Case> cases = {
        {u"'a\n\nb'", 2},   {u"`a\rb`", 1},       {u"\"a\r\nb\"", 1}, {u"/* a\r\r\n\n */", 3},
        {u"'a\\\nb'", 1},   {u"'a\\\r\nb'", 1},   {u"-- x\r\n", 1},   {u"\r\r\n\n\n\r", 5},
        {u"/*!1 'a\r\n' -- b\n `\r` */", 3},
    };
    for (const auto& c : cases) {
        TMySQLParser p(c.text);
        ScriptOptions(p);
        while (p.GetNextToken() != TokenEnd) {
        }
        EXPECT_EQ(p.CurrLine(), c.lines) << Bytes(c.text);
    }
}

TEST(Lexer, PositionsOfEachToken) {
    TMySQLParser p(u"ab  'c'\n;");
    ScriptOptions(p);
    std::vector<std::int64_t> prev;
    std::vector<std::int64_t> curr;
    while (p.GetNextToken() != TokenEnd) {
        prev.push_back(p.PrevPos());
        curr.push_back(p.CurrPos());
    }
    // Each token begins where the one before it ended, blanks included: ab is 0 to 2, the two
    // spaces 2 to 4, 'c' 4 to 7, the line end 7 to 8 and ";" 8 to 9.
    EXPECT_EQ(prev, (std::vector<std::int64_t>{0, 2, 4, 7, 8}));
    EXPECT_EQ(curr, (std::vector<std::int64_t>{2, 4, 7, 8, 9}));
}

TEST(Lexer, PrevPrevPosIsWhereTheTokenBeforeTheLastBegan) {
    TMySQLParser p(u"ab 'c'\n;");
    ScriptOptions(p);
    std::vector<std::int64_t> prevPrev;
    while (p.GetNextToken() != TokenEnd) prevPrev.push_back(p.PrevPrevPos());
    // The first token has none before it and reports 0, and so does the second, because the first
    // began at 0. For the third, the string at 3, the answer is 2, where the blank began.
    EXPECT_EQ(prevPrev, (std::vector<std::int64_t>{0, 0, 2, 3, 6}));
    // After Back the token is scanned again: the token before it is then the un-read one itself.
    p.SetText(u"a b");
    ScriptOptions(p);
    p.GetNextToken();
    p.GetNextToken();
    p.Back();
    p.GetNextToken();
    EXPECT_EQ(p.PrevPos(), 1);
    EXPECT_EQ(p.PrevPrevPos(), 1);
}

// Line ends inside quoted text: the generic and SQL lexers count them only with AdvancedStringParsing
// on or when reading a stream; the MySQL lexer always counts them.
TEST(Lexer, LineEndsInQuotedTextByDialectAndSource) {
    struct Case {
        const char* name;
        int dialect;  // 0 generic, 1 SQL, 2 MySQL
        bool advanced;
        bool stream;
        std::int64_t line;  // after the string 'a\nb\r\nc'
    };
    // The MySQL rows expect 2 even with the option off; the generic and SQL rows without option or
    // stream expect 0 for the same text.
    const std::vector<Case> cases = {
        {"generic", 0, false, false, 0}, {"genericAdvanced", 0, true, false, 2}, {"genericStream", 0, false, true, 2},
        {"sql", 1, false, false, 0},     {"sqlAdvanced", 1, true, false, 2},     {"sqlStream", 1, false, true, 2},
        {"mysql", 2, false, false, 2},   {"mysqlStream", 2, false, true, 2},
    };
    const std::u16string text = u"'a\nb\r\nc' x";
    for (const auto& c : cases) {
        // The stream lexer reads from this object while it scans. It is declared before the lexer,
        // so it is destroyed after it.
        std::istringstream in(Bytes(text));
        std::unique_ptr<TParser> p;
        if (c.stream) {
            if (c.dialect == 0) p = std::make_unique<TParser>(in, TEncoding::Default);
            else if (c.dialect == 1) p = std::make_unique<TSQLParser>(in, TEncoding::Default);
            else p = std::make_unique<TMySQLParser>(in, TEncoding::Default);
        } else {
            if (c.dialect == 0) p = std::make_unique<TParser>(text);
            else if (c.dialect == 1) p = std::make_unique<TSQLParser>(text);
            else p = std::make_unique<TMySQLParser>(text);
        }
        p->SetAdvancedStringParsing(c.advanced);
        p->SetQuotedString(true);
        EXPECT_EQ(p->GetNextToken(), TokenString) << c.name;
        EXPECT_EQ(p->Lexem(), u"'a\nb\r\nc'") << c.name;
        EXPECT_EQ(p->CurrLine(), c.line) << c.name;
        // The position does not depend on how lines are counted: two quotes, three letters, one LF
        // and one CR LF make 8 characters in each row.
        EXPECT_EQ(p->CurrPos(), 8) << c.name;
    }
}

TEST(Lexer, LineRestIsTheRestOfTheLineAsOneToken) {
    TMySQLParser p(u"DELIMITER 'a */ -- x\r\nSELECT\nz");
    ScriptOptions(p);
    EXPECT_EQ(p.GetNextToken(), 1005);
    EXPECT_EQ(p.GetLineRest(), TokenIdent);
    EXPECT_EQ(p.Lexem(), u" 'a */ -- x");
    EXPECT_EQ(p.PrevPos(), 9);
    EXPECT_EQ(p.CurrPos(), 20);
    // The line end itself is left unread, so the line number stays and the next token is the blank
    // that holds it.
    EXPECT_EQ(p.CurrLine(), 0);
    EXPECT_EQ(p.GetNextToken(), TokenBlank);
    EXPECT_EQ(p.GetLineRest(), TokenIdent);
    EXPECT_EQ(p.Lexem(), u"SELECT");
    // Back also un-reads a line rest, and the same characters are then scanned normally: SELECT
    // comes back as keyword 147.
    p.Back();
    EXPECT_EQ(p.GetNextToken(), 147);
    EXPECT_EQ(p.GetNextToken(), TokenBlank);
    EXPECT_EQ(p.GetNextToken(), TokenIdent);
    EXPECT_EQ(p.GetLineRest(), TokenEnd);
    EXPECT_EQ(p.Lexem(), u"");
    // At a line end the rest of the line is empty.
    TMySQLParser q(u"a\nb");
    ScriptOptions(q);
    q.GetNextToken();
    // An empty rest before a line end is TokenIdent, while at the end of the text it is TokenEnd.
    // A caller must test the code to tell the two apart, as the lexem is empty in both.
    EXPECT_EQ(q.GetLineRest(), TokenIdent);
    EXPECT_EQ(q.Lexem(), u"");
    EXPECT_EQ(q.GetNextToken(), TokenBlank);
}

TEST(Lexer, BackUnreadsOneToken) {
    TMySQLParser p(u"a\nb c");
    ScriptOptions(p);
    p.GetNextToken();
    p.GetNextToken();
    EXPECT_EQ(p.CurrLine(), 1);
    p.Back();
    EXPECT_EQ(p.CurrLine(), 0);
    EXPECT_EQ(p.CurrPos(), 1);
    EXPECT_EQ(p.Token(), TokenBlank);  // token and lexem keep the un-read token
    EXPECT_EQ(p.GetNextToken(), TokenBlank);
    EXPECT_EQ(p.GetNextToken(), TokenIdent);
    EXPECT_EQ(p.Lexem(), u"b");
    EXPECT_EQ(p.CurrCol(), 1);
}

TEST(Lexer, ToLexemSkipsSubQueries) {
    TMySQLParser p(u"SELECT (SELECT 1 FROM x) FROM y WHERE");
    // 116 is FROM. With the second argument true the one inside the parentheses is passed over, so
    // the search stops at the outer FROM and the next token is y.
    EXPECT_EQ(p.ToLexem(116, true), 116);
    EXPECT_EQ(p.GetNextToken(), TokenIdent);
    EXPECT_EQ(p.Lexem(), u"y");
    TMySQLParser q(u"a (b) ) c");
    // The wanted code does not occur in the text. The pair around b is skipped as a unit, but the
    // ")" at index 6 has no partner and ends the search: its code 9 is returned with the position
    // just after it.
    EXPECT_EQ(q.ToLexem(std::vector<int>{155}, true), 9);
    EXPECT_EQ(q.CurrPos(), 7);
    TMySQLParser r(u"SELECT (FROM) x");
    // With false the parentheses are not skipped, so the FROM inside them is found.
    EXPECT_EQ(r.ToLexem(116, false), 116);
    EXPECT_EQ(r.GetSymbolByCode(17), u";");
    // Code 2 belongs to the common list but not to the SQL symbols, and an unknown code gives an
    // empty text.
    EXPECT_EQ(r.GetSymbolByCode(2), u"");
}

TEST(Lexer, SetTextAndToBeginRestart) {
    TMySQLParser p(u"a b");
    p.GetNextToken();
    p.GetNextToken();
    p.ToBegin();
    EXPECT_EQ(p.GetNextToken(), TokenIdent);
    EXPECT_EQ(p.Lexem(), u"a");
    p.SetText(u"select");
    EXPECT_EQ(p.GetNextToken(), 147);
    EXPECT_EQ(p.CurrPos(), 6);
}

// ---- Errors ------------------------------------------------------------------------------------

TEST(Lexer, UnknownSymbolError) {
    struct Case {
        std::u16string text;
        std::string message;
        // Index of the refused character. The lexer stays in front of it and does not step over
        // it.
        std::int64_t pos;
    };
    const std::vector<Case> cases = {
        {u"a\fb", "Parser: The unknown symbol $000C  '\f'", 1},
        // (what() ends at the zero character itself)
        {std::u16string(u"x ") + char16_t(0) + u"y", "Parser: The unknown symbol $0000  '", 2},
        {u"select \x1A", "Parser: The unknown symbol $001A  '\x1A'", 7},
    };
    for (const auto& c : cases) {
        // Declared outside the try block so that its position can still be read after the
        // exception.
        TMySQLParser p(c.text);
        try {
            while (p.GetNextToken() != TokenEnd) {
            }
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const EParserError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_EQ(p.CurrPos(), c.pos);
        }
    }
    // Inside strings and comments control characters are text.
    EXPECT_EQ(MySQLTokens(u"'\f' /*\x01*/").size(), 3u);
}

// ---- Streams -----------------------------------------------------------------------------------

namespace {

// Exposes the window size of a stream lexer.
class WindowProbe : public TMySQLParser {
public:
    using TMySQLParser::TMySQLParser;
    // Number of characters the lexer holds in memory at the moment, read from a member that the
    // base class keeps for its own use.
    std::int64_t WindowChars() const { return FBufLen; }
};

// The size of -1 sets no limit, so the stream is read to its end. Small block sizes put many block
// boundaries inside tokens, which a short test text would not reach with the default block.
std::vector<Tok> StreamTokens(const std::string& bytes, TEncoding enc, std::size_t blockBytes = 65536) {
    std::istringstream in(bytes);
    TMySQLParser p(in, -1, enc, blockBytes);
    ScriptOptions(p);
    return Tokens(p);
}

std::string Utf16Le(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        // Low byte first, as UTF-16LE requires: U+20AC is written as AC 20.
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

}  // namespace

TEST(LexerStream, Utf8CharacterCutByTheBlockBoundary) {
    // A two-, three- and four-byte character each placed so that the 65,536-byte boundary falls
    // inside it, in a string and in an identifier.
    const std::vector<std::string> chars = {"\xC3\xA7", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
    for (const auto& ch : chars) {
        // Number of bytes of the character that lie before the boundary. It runs from 1 to the
        // size less one, so both sides get at least one byte.
        for (std::size_t cut = 1; cut < ch.size(); ++cut) {
            for (bool inString : {true, false}) {
                std::string bytes = inString ? "SELECT '" : "SELECT x";
                // Both openings are 8 bytes long. With a cut of 1 this adds 65,527 letters, and
                // the character starts at byte 65,535, one before the boundary.
                bytes += std::string(65536 - bytes.size() - cut, 'a');
                bytes += ch;
                bytes += inString ? "b' ;\nz" : "b ;\nz";
                ASSERT_EQ(bytes.compare(65536 - cut, ch.size(), ch), 0);
                const std::u16string text = platform::Utf8ToUtf16(bytes);
                std::istringstream in(bytes);
                TMySQLParser p(in, TEncoding::UTF8);
                ScriptOptions(p);
                std::vector<Tok> toks = Tokens(p);
                EXPECT_EQ(toks, MySQLTokens(text)) << ch.size() << "/" << cut;
                EXPECT_EQ(Concat(toks), text);
                // Positions count UTF-16 units. The four-byte character is two of them, so the
                // decoded text is compared and not the byte string.
                EXPECT_EQ(p.CurrPos(), static_cast<std::int64_t>(text.size()));
                EXPECT_EQ(p.StreamLength(), static_cast<std::int64_t>(text.size()));
                EXPECT_EQ(p.CurrLine(), 1);
            }
        }
    }
}

TEST(LexerStream, PositionsAreCharactersNotBytes) {
    std::string bytes = "'" + std::string(70000, 'x') + "\xC3\xA7\xC3\xA7' ; id";
    std::istringstream in(bytes);
    TMySQLParser p(in, TEncoding::UTF8);
    ScriptOptions(p);
    EXPECT_EQ(p.GetNextToken(), TokenString);
    // Two quotes, 70,000 letters and two accented letters make 70,004 characters, though they take
    // 70,006 bytes.
    EXPECT_EQ(p.CurrPos(), 70004);
    p.GetNextToken();
    EXPECT_EQ(p.GetNextToken(), 17);
    EXPECT_EQ(p.PrevPos(), 70005);
}

TEST(LexerStream, EncodingsGiveTheSameTokensAsMemory) {
    std::u16string text;
    for (int i = 0; i < 4000; ++i) {
        text += u"INSERT INTO `t` VALUES (" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) +
                u",'çğış\\'x\r\n',\"€\",NULL); -- note\r\n/* c\nc */ # h\n/*!50001 `v*/\nx` '*/\\'' -- '\n*/;\n";
    }
    const auto expected = MySQLTokens(text);
    // The tiny blocks cut strings, comments and CR LF pairs at many places, so what the lexer
    // knows about the open token has to survive each refill.
    for (std::size_t block : {std::size_t(8), std::size_t(10), std::size_t(4096), std::size_t(65536)}) {
        EXPECT_EQ(StreamTokens(platform::Utf16ToUtf8(text), TEncoding::UTF8, block), expected) << block;
        EXPECT_EQ(StreamTokens(Utf16Le(text), TEncoding::UTF16LE, block), expected) << block;
    }
    // Single-byte: each byte is the code unit of the same value.
    std::string raw;
    for (int i = 0; i < 300; ++i) raw += "SELECT '\xC3\xA7\xFE\x80',`\xFF`;\n";
    const auto bytesTokens = StreamTokens(raw, TEncoding::Default, 16);
    EXPECT_EQ(bytesTokens, MySQLTokens(platform::Latin1ToUtf16(raw)));
}

TEST(LexerStream, Utf16OddFinalByteAndEmptyStream) {
    std::istringstream empty("");
    TMySQLParser p(empty, TEncoding::UTF16LE);
    EXPECT_EQ(p.GetNextToken(), TokenEnd);
    // Four bytes give "ab"; the fifth is half a code unit and is dropped without an error.
    EXPECT_EQ(StreamTokens(Utf16Le(u"ab") + "x", TEncoding::UTF16LE), (std::vector<Tok>{{TokenIdent, u"ab"}}));
}

TEST(LexerStream, ReadsFromTheCurrentPositionAndAGivenSize) {
    std::istringstream in("XXXselect 1; tail");
    in.seekg(3);
    // The size counts from the current position: 9 bytes from offset 3 hold "select 1;", and the
    // rest of the stream is not read.
    TMySQLParser p(in, 9, TEncoding::Default);
    ScriptOptions(p);
    EXPECT_EQ(p.StartStreamPosition(), 3);
    EXPECT_EQ(Concat(Tokens(p)), u"select 1;");
}

TEST(LexerStream, InvalidUtf8BytesDecodeAsReplacementCharacters) {
    const std::string bytes = "'\xC3(\xFF' \xE2\x82";  // a bad sequence, a bad byte, a cut sequence at the end
    // The text is exactly 8 bytes, one full block, so the cut sequence can be judged only once the
    // stream yields nothing more. Each of its two bytes then becomes one replacement character,
    // and these form an identifier.
    const auto toks = StreamTokens(bytes, TEncoding::UTF8, 8);
    ASSERT_EQ(toks.size(), 3u);
    EXPECT_EQ(toks[0].lexem, u"'\uFFFD(\uFFFD'");
    EXPECT_EQ(toks[2].lexem, u"\uFFFD\uFFFD");
}

TEST(LexerStream, WindowStaysBoundedByTheLongestTokenPlusTwoBlocks) {
    // 8 MB of short tokens, one long string in the middle.
    std::string bytes;
    const std::string row = "(1,'abc\\'d',2.50,NULL),";
    while (bytes.size() < 4'000'000) bytes += row;
    const std::size_t longToken = 300'000;
    // The two quotes count towards the 300,000 characters, hence the 2 taken off the letters.
    bytes += "'" + std::string(longToken - 2, 'L') + "'";
    while (bytes.size() < 8'000'000) bytes += row;
    std::istringstream in(bytes);
    WindowProbe p(in, TEncoding::Default);
    ScriptOptions(p);
    std::int64_t maxWindow = 0;
    std::int64_t maxBeforeLong = 0;
    std::int64_t tokens = 0;
    bool seenLong = false;
    while (p.GetNextToken() != TokenEnd) {
        ++tokens;
        maxWindow = std::max(maxWindow, p.WindowChars());
        // The flag is set before the next line reads it, so the window of the long token itself is
        // kept out of the earlier maximum.
        if (p.LexemView().size() == longToken) seenLong = true;
        if (!seenLong) maxBeforeLong = std::max(maxBeforeLong, p.WindowChars());
    }
    EXPECT_TRUE(seenLong);
    EXPECT_GT(tokens, 1000000);
    // Two blocks are 131,072 characters, far below the 8,000,000 of the stream. This fails if
    // characters already consumed are not dropped; with the long token the bound rises to 431,072.
    EXPECT_LE(maxBeforeLong, 2 * 65536);
    EXPECT_LE(maxWindow, static_cast<std::int64_t>(longToken) + 2 * 65536);
    EXPECT_EQ(p.CurrPos(), static_cast<std::int64_t>(bytes.size()));
}
