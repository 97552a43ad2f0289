// Macro expansion and parameter markers (no server).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/Macros.h"
#include "script/ScriptParams.h"

using namespace script;

namespace {

// Checks two kinds of placeholder in SQL text: macros written with & and parameters written with :
// or ?. Both follow the same path: a scan lists the names found in the text, the test gives some
// of them values, and a second pass replaces the markers that have one. The scan has to come
// first, because it creates the entries that the values are set on. Both passes take the MySQL
// parser class, and the cases expect markers inside strings, quoted names and comments to stay as
// they are.
struct ExpandCase {
    const char16_t* text;
    const char16_t* expected;
};

class MacroExpandTest : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(MacroExpandTest, Expand) {
    TMacros m;
    m.SetParserClass(&MySQLParserClass());
    m.Scan(u"&tbl &Where &unset");  // three macros, none with a value yet
    m.MacroByName(u"tbl").SetValue(u"cari");
    // Finds the macro scanned as "Where": names are matched without regard to case.
    m.MacroByName(u"where").SetValue(u"WHERE id > 1");
    std::u16string text = GetParam().text;
    const bool changed = m.Expand(text);
    EXPECT_EQ(text, GetParam().expected);
    // The result of Expand must agree with whether the text really changed, so the cases that stay
    // as they are expect false.
    EXPECT_EQ(changed, text != GetParam().text);
}

// In "a &&tbl" the first & stays an operator and the second starts the macro, which gives "a
// &cari". An & followed by a space, digit, quote or @ is no macro, and the last case shows that
// white space comes through untouched.
INSTANTIATE_TEST_SUITE_P(
    Cases, MacroExpandTest,
    ::testing::Values(
        ExpandCase{u"SELECT * FROM &tbl", u"SELECT * FROM cari"},
        ExpandCase{u"SELECT * FROM &TBL &where", u"SELECT * FROM cari WHERE id > 1"},  // keyword name, any case
        ExpandCase{u"SELECT '&tbl', \"&tbl\", `&tbl` -- &tbl\r\n/* &tbl */", u"SELECT '&tbl', \"&tbl\", `&tbl` -- &tbl\r\n/* &tbl */"},
        ExpandCase{u"SELECT a & tbl, a &1, a &'x', a &@v, a &&tbl", u"SELECT a & tbl, a &1, a &'x', a &@v, a &cari"},
        ExpandCase{u"SELECT a &b, a &unset", u"SELECT a &b, a &unset"},                // not macros / no value
        ExpandCase{u"SELECT &tbl.id FROM &tbl;", u"SELECT cari.id FROM cari;"},
        ExpandCase{u"SELECT 1 &", u"SELECT 1 &"},
        ExpandCase{u"  \r\n SELECT\t1  ", u"  \r\n SELECT\t1  "}));

// Of the names in the text, a, B and e are listed: the second &a adds nothing, c is in a string, f
// in a comment, and "& d" and "&1" are not macros. B keeps the value x added under b but takes its
// spelling from the text.
TEST(MacrosTest, ScanListsNamesOutsideStringsAndKeepsValues) {
    TMacros m;
    m.SetParserClass(&MySQLParserClass());
    m.Add(u"b", u"x");
    m.Scan(u"SELECT &a, &B, '&c', &a, & d, &1 FROM &e -- &f");
    ASSERT_EQ(m.Count(), 3u);
    EXPECT_EQ(m[0].Name(), u"a");
    EXPECT_FALSE(m[0].HasValue());
    EXPECT_EQ(m[1].Name(), u"B");
    EXPECT_EQ(m[1].Value(), u"x");
    EXPECT_EQ(m[2].Name(), u"e");
    EXPECT_EQ(m.FindMacro(u"c"), nullptr);
    // MacroByName throws for an unknown name, where FindMacro returns null.
    EXPECT_THROW(m.MacroByName(u"zz"), std::out_of_range);
}

TEST(MacrosTest, NothingIsReadWhileNoMacroHasAValue) {
    TMacros m;
    m.SetParserClass(&MySQLParserClass());
    m.Scan(u"SELECT &a");
    // A text the lexer would refuse (a form feed) is left alone when nothing can be expanded.
    std::u16string text = u"SELECT &a \f";
    EXPECT_FALSE(m.Expand(text));
    EXPECT_EQ(text, u"SELECT &a \f");
}

// ---- Parameter markers ----------------------------------------------------------------------------

struct ScanCase {
    const char16_t* text;
    // In order of first appearance.
    std::vector<std::u16string> names;  // "" for "?"
};

class ParamScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ParamScanTest, Scan) {
    TScriptParams ps;
    ScanParamMarkers(MySQLParserClass(), GetParam().text, ps);
    std::vector<std::u16string> names;
    for (const auto& p : ps) names.push_back(p.Name);
    EXPECT_EQ(names, GetParam().names);
}

// A name repeated in another case (:a, :A) gives one entry, while each ? gives its own. A colon in
// :=, in :: or after a label starts no marker, nor does one before a quoted name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParamScanTest,
    ::testing::Values(
        ScanCase{u"INSERT INTO t VALUES (:a, :b, :A, ?, ?)", {u"a", u"b", u"", u""}},
        ScanCase{u"SELECT ':a', \":b\", `:c` -- :d\r\n/* :e */ FROM t", {}},
        ScanCase{u"SET @x := 1; SELECT a::b, lbl: BEGIN, '13:05:00'", {}},
        ScanCase{u"SELECT :1, :select, :`q`", {u"1", u"select"}},
        ScanCase{u"SELECT 1 :", {}}));

// The list is rebuilt in the order of the new text and the old values move with their names: the
// unnamed 2 goes to position 0, the 1 of a goes to :A at position 2, and b starts empty.
TEST(ParamsTest, ScanKeepsValuesOfParamsWithTheSameName) {
    TScriptParams ps{{u"a", platform::Variant(1)}, {u"", platform::Variant(2)}};
    ScanParamMarkers(MySQLParserClass(), u"SELECT ?, :b, :A", ps);
    ASSERT_EQ(ps.size(), 3u);
    EXPECT_EQ(ps[0].Value, platform::Variant(2));
    EXPECT_TRUE(ps[1].Value.IsEmpty());
    EXPECT_EQ(ps[2].Value, platform::Variant(1));
}

TEST(ParamsTest, LiteralOfEachKind) {
    // The angle brackets show which literals went through the caller's quoting: the string did,
    // while the dates carry plain quotes of their own.
    auto quote = [](const std::u16string& s) { return u"<" + s + u">"; };
    struct Case {
        platform::Variant value;
        std::u16string literal;
    };
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it shows that integers are not
    // converted through one. Dates count days from 1899-12-30 and the fraction is the time of day
    // even below zero: -1.25 is one day back, at 06:00.
    const std::vector<Case> cases = {
        {platform::Variant(), u""},
        {platform::Variant::Null(), u"NULL"},
        {platform::Variant(-42), u"-42"},
        {platform::Variant(std::int64_t{9007199254740993}), u"9007199254740993"},
        {platform::Variant(true), u"1"},
        {platform::Variant(false), u"0"},
        {platform::Variant(0.1), u"0.1"},
        {platform::Variant(-2.5e-7), u"-2.5e-07"},
        {platform::Variant(platform::DateTime{45000.5}), u"'2023-03-15 12:00:00'"},
        {platform::Variant(platform::DateTime{2.25}), u"'1900-01-01 06:00:00'"},
        {platform::Variant(platform::DateTime{45000.0 + 1.5 / 86400}), u"'2023-03-15 00:00:01.500'"},
        {platform::Variant(platform::DateTime{-1.25}), u"'1899-12-29 06:00:00'"},
        {platform::Variant(u"O'Brien"), u"<O'Brien>"},
    };
    for (const auto& c : cases) EXPECT_EQ(ParamLiteral(c.value, quote), c.literal);
}

TEST(ParamsTest, SubstituteOnlyMarkersWithValues) {
    auto quote = [](const std::u16string& s) { return u"'" + s + u"'"; };
    TScriptParams ps;
    std::u16string text = u"INSERT INTO t VALUES (:a, :b, ?, ?, ':a') -- :a";
    ScanParamMarkers(MySQLParserClass(), text, ps);
    ASSERT_EQ(ps.size(), 4u);
    ps[0].Value = platform::Variant(u"x");
    // Null counts as a value and is written as NULL; :b and the first ? are left empty and keep
    // their markers.
    ps[3].Value = platform::Variant::Null();
    EXPECT_TRUE(SubstituteParams(MySQLParserClass(), text, ps, quote));
    EXPECT_EQ(text, u"INSERT INTO t VALUES ('x', :b, ?, NULL, ':a') -- :a");

    // Gets an entry for :a from the scan, but without a value, so nothing is replaced.
    TScriptParams none;
    std::u16string same = u"SELECT :a";
    ScanParamMarkers(MySQLParserClass(), same, none);
    EXPECT_FALSE(SubstituteParams(MySQLParserClass(), same, none, quote));
    EXPECT_EQ(same, u"SELECT :a");
}

// Named entries match by name in any case and at any position, so a takes the 4 of A. Unnamed ones
// pair up in their own order: the first gets 1, the second 3.
TEST(ParamsTest, AssignByNameAndUnnamedByPosition) {
    TScriptParams to{{u"a", {}}, {u"", {}}, {u"b", {}}, {u"", {}}};
    const TScriptParams from{{u"", platform::Variant(1)}, {u"B", platform::Variant(2)}, {u"", platform::Variant(3)},
                             {u"A", platform::Variant(4)}};
    AssignParamValues(to, from);
    EXPECT_EQ(to[0].Value, platform::Variant(4));
    EXPECT_EQ(to[1].Value, platform::Variant(1));
    EXPECT_EQ(to[2].Value, platform::Variant(2));
    EXPECT_EQ(to[3].Value, platform::Variant(3));
}

}  // namespace
