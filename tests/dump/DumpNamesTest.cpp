/*
 * Checks the name handling behind a database dump: when an identifier gets backquotes, how quoted
 * and qualified names are read back, how object lists are parsed and joined, and in what order
 * views are created. The tests call free functions on fixed inputs and share no state. Several of
 * them loop over a table of cases and print the input or a label on failure, so the failing row
 * can be found.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dump/DumpNames.h"

namespace dump {
namespace {

struct QuoteCase {
    const char* name;
    // With false, quotes appear just where the name needs them; with true, a plain name such as
    // orders gets them too. An empty name stays empty either way.
    bool always;
    const char* expected;
};

TEST(DumpNames, QuoteIdentifierFollowsTheNamingRule) {
    // The bare names here start with a letter, go on with letters, digits, _ or $, hold no $$ and
    // are not reserved words in any case. The others are wrapped, with inner backquotes doubled.
    const QuoteCase cases[] = {
        {"", false, ""},
        {"", true, ""},
        {"orders", false, "orders"},
        {"orders", true, "`orders`"},
        {"Tab_1$x", false, "Tab_1$x"},
        {"1abc", false, "`1abc`"},
        {"_x", false, "`_x`"},
        {"a b", false, "`a b`"},
        {"a-b", false, "`a-b`"},
        {"m\xC3\xBC\xC5\x9Fteri", false, "`m\xC3\xBC\xC5\x9Fteri`"},  // müşteri
        {"a`b", false, "`a``b`"},
        {"order", false, "`order`"},
        {"ORDER", false, "`ORDER`"},
        {"Select", false, "`Select`"},
        {"orderx", false, "orderx"},
        // A name from the server that looks quoted is a name like any other.
        {"`already`", false, "```already```"},
        {"\"dq\"", true, "`\"dq\"`"},
        {"'sq'", true, "`'sq'`"},
        {"`", false, "````"},
        // "$$" would end a statement of a routine or trigger block.
        {"a$$b", false, "`a$$b`"},
        {"a$b$", false, "a$b$"},
    };
    for (const auto& c : cases) EXPECT_EQ(QuoteIdentifier(c.name, c.always), c.expected) << c.name << " " << c.always;
}

TEST(DumpNames, ReservedWordsAreRecognisedWithoutRegardToCase) {
    for (const char* word : {"order", "ORDER", "table", "key", "select", "group", "interval", "use",
                             "delete_domain_id", "zerofill", "accessible"})
        EXPECT_TRUE(IsReservedWord(word)) << word;
    // Keywords the server allows as bare names, and ordinary names.
    for (const char* word : {"date", "text", "time", "timestamp", "bit", "enum", "action", "no", "orders",
                             "user", "status", "name", "", "x"})
        EXPECT_FALSE(IsReservedWord(word)) << word;
}

TEST(DumpNames, UnquoteName) {
    // Quotes come off when the same quote opens and closes the text, and doubled ones inside
    // become one. A lone backquote is no pair, so it stays as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"`a``b`", "a`b"}, {"\"a\"\"b\"", "a\"b"}, {"'it''s'", "it's"}, {"plain", "plain"},
        {"`", "`"},        {"``", ""},             {"`a`b", "`a`b"},     {"`x.y`", "x.y"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(UnquoteName(in), out) << in;
}

TEST(DumpNames, SplitNameAtTheFirstDotOutsideBackquotes) {
    // A doubled backquote does not close the quoted part, so a dot after it is still inside the
    // name. Dots after the first split stay in the second part, as in db.t.x.
    const std::pair<const char*, TDumpName> cases[] = {
        {"t", {"", "t"}},
        {"db.t", {"db", "t"}},
        {"`my db`.t", {"my db", "t"}},
        {"`a.b`", {"", "a.b"}},
        {"`a.b`.`c.d`", {"a.b", "c.d"}},
        {"`a``.b`.c", {"a`.b", "c"}},
        {"db.t.x", {"db", "t.x"}},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(SplitName(in), out) << in;
}

TEST(DumpNames, NameListParsesTrimsAndJoins) {
    const auto names = ParseNameList("  t1 ; `other db`.t2 ,t3,, ; ");
    // Stops on a wrong count, because the checks below index up to names[2]. Commas and semicolons
    // both separate, and empty entries are dropped.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], (TDumpName{"", "t1"}));
    EXPECT_EQ(names[1], (TDumpName{"other db", "t2"}));
    EXPECT_EQ(names[2], (TDumpName{"", "t3"}));
    // Read back joined with ",", only the part that needs quotes quoted.
    EXPECT_EQ(JoinNameList(names), "t1,`other db`.t2,t3");
    EXPECT_TRUE(ParseNameList("  ").empty());
    EXPECT_EQ(JoinNameList(ParseNameList("`a``b`, `order`")), "`a``b`,`order`");
}

TEST(DumpNames, NormalizeNameQuotesPartWise) {
    EXPECT_EQ(NormalizeName({"db", "t"}, false), "db.t");
    EXPECT_EQ(NormalizeName({"db", "t"}, true), "`db`.`t`");
    EXPECT_EQ(NormalizeName({"my db", "t"}, false), "`my db`.t");
    EXPECT_EQ(NormalizeName({"", "a`b"}, false), "`a``b`");
}

struct ViewOrderCase {
    const char* label;
    std::vector<std::string> names;
    // Runs parallel to names: createTexts[i] is the statement that creates names[i].
    std::vector<std::string> createTexts;
    // Indexes into names in creation order: {2, 1, 0} creates v_b, then v_a, then v_0.
    std::vector<std::size_t> expected;
};

TEST(DumpNames, ViewsAreCreatedAfterTheViewsTheyUse) {
    const std::vector<ViewOrderCase> cases = {
        {"no view uses another: the given order", {"a", "b"}, {"VIEW `a` AS select 1", "VIEW `b` AS select 2"}, {0, 1}},
        {"a chain named against its order",
         {"v_0", "v_a", "v_b"},
         {"VIEW `v_0` AS select `v_a`.`id` from (`v_a` join `v_b`)", "VIEW `v_a` AS select * from `v_b`",
          "VIEW `v_b` AS select `t`.`id` from `t`"},
         {2, 1, 0}},
        {"names with backquotes and the bare name inside another name",
         {"x`1", "x"},
         {"VIEW `x``1` AS select * from `x`", "VIEW `x` AS select `x``1z` from `t`"},
         {1, 0}},
        {"a bare word that is not backquoted is no use", {"a", "b"}, {"VIEW `a` AS select b from `t`", "VIEW `b` AS select 1"}, {0, 1}},
        {"views naming each other: the first of them goes first, then each view as soon as what it uses is there",
         {"c", "p", "q", "r"},
         {"VIEW `c` AS select * from `p`", "VIEW `p` AS select `q`", "VIEW `q` AS select `p`", "VIEW `r` AS select `c`"},
         {1, 0, 2, 3}},
        {"nothing to order", {}, {}, {}},
    };
    // In the cycle case p and q wait for each other and c waits for p. Putting p first frees c,
    // then q and r follow, which gives {1, 0, 2, 3}.
    for (const ViewOrderCase& c : cases) EXPECT_EQ(OrderViewsByUse(c.names, c.createTexts), c.expected) << c.label;
}

TEST(DumpNames, LikePatternEscapesItsWildcards) {
    // The backslash is doubled as well, since it would otherwise act as an escape in the pattern.
    EXPECT_EQ(EscapeLikePattern("a_b%c\\d"), "a\\_b\\%c\\\\d");
    EXPECT_EQ(EscapeLikePattern("plain"), "plain");
}

TEST(DumpNames, TrimAndAsciiCase) {
    EXPECT_EQ(TrimBlanks("\t a b \r\n"), "a b");
    // Bytes outside ASCII, here a two-byte UTF-8 letter, pass through unchanged.
    EXPECT_EQ(AsciiLower("LuMoRa_\xC4\xB0"), "lumora_\xC4\xB0");
    EXPECT_TRUE(SameTextAscii("Name", "nAME"));
    EXPECT_FALSE(SameTextAscii("Name", "Names"));
}

}  // namespace
}  // namespace dump
