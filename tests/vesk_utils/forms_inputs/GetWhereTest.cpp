// The WHERE condition of a query text, read by the generic SQL lexer.
#include <gtest/gtest.h>

#include <QString>

#include <ostream>
#include <string>

#include "script/Parser.h"
#include "vesk_utils/gui/FormHelpers.h"

namespace {

struct WhereCase {
    const char16_t* sql;
    const char16_t* where;
};

void PrintTo(const WhereCase& c, std::ostream* os) { *os << QString::fromStdU16String(c.sql).toStdString(); }

class GetWhereTest : public ::testing::TestWithParam<WhereCase> {};

TEST_P(GetWhereTest, GivesTheTopLevelCondition) {
    const WhereCase& c = GetParam();
    EXPECT_EQ(vesk::GetWhereCondition(c.sql), std::u16string(c.where));
    vesk::DataFormHelpers helpers;
    EXPECT_EQ(helpers.GetWhere(QString::fromStdU16String(c.sql)), QString::fromStdU16String(c.where));
}

// The result runs up to the clause word that ends it, so a blank before that word stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, GetWhereTest,
    ::testing::Values(
        // Nested SELECT inside the condition: only the outer condition, up to ORDER.
        WhereCase{u"SELECT * FROM t WHERE a = (SELECT 1 FROM u WHERE b = 2) ORDER BY a",
                  u"a = (SELECT 1 FROM u WHERE b = 2) "},
        WhereCase{u"SELECT * FROM t", u""},
        WhereCase{u"UPDATE t SET a = 1 WHERE b = 2", u""},
        WhereCase{u"DELETE FROM t WHERE b = 2", u""},
        WhereCase{u"UPDATE t SET a = 1 WHERE id IN (SELECT id FROM u WHERE x = 1)", u""},
        // LIMIT, FROM and the like do not end the condition.
        WhereCase{u"SELECT * FROM t WHERE a = 1 LIMIT 5", u"a = 1 LIMIT 5"},
        WhereCase{u"SELECT * FROM t WHERE a = 1", u"a = 1"},
        WhereCase{u"select * from t where a = 1 group by a having count(*) > 1", u"a = 1 "},
        WhereCase{u"SELECT a FROM t WHERE a > 0 HAVING a < 5", u"a > 0 "},
        WhereCase{u"SELECT a FROM t WHERE a > 0 UNION SELECT b FROM u WHERE b > 1", u"a > 0 "},
        WhereCase{u"SELECT a FROM t WHERE a > 0 MINUS SELECT b FROM u", u"a > 0 "},
        // The first clause word at depth 0 ends the walk, even before a WHERE.
        WhereCase{u"SELECT a FROM t UNION SELECT b FROM u WHERE b = 1", u""},
        WhereCase{u"SELECT a FROM t ORDER BY (SELECT 1 FROM u WHERE x = 1)", u""},
        // A WHERE inside parentheses only (derived table) is no top-level condition.
        WhereCase{u"SELECT * FROM (SELECT * FROM t WHERE a = 1) x", u""},
        WhereCase{u"SELECT * FROM (SELECT * FROM t WHERE a = 1) x WHERE x.b = 2", u"x.b = 2"},
        // Window clauses (OVER ... ORDER BY) sit inside parentheses.
        WhereCase{u"SELECT ROW_NUMBER() OVER (ORDER BY a) FROM t WHERE a = 1 ORDER BY a", u"a = 1 "},
        // WITH: the CTE's own WHERE is nested; the main query's is found.
        WhereCase{u"WITH c AS (SELECT * FROM t WHERE a = 1) SELECT * FROM c WHERE b = 2 ORDER BY b", u"b = 2 "},
        WhereCase{u"WITH c AS (SELECT * FROM t WHERE a = 1) SELECT * FROM c", u""},
        WhereCase{u"WITH c AS (SELECT id FROM t) DELETE FROM u WHERE id IN (SELECT id FROM c)", u""},
        WhereCase{u"WITH c", u""},
        // Comments are kept: a comment before the query is skipped, comments holding clause words
        // do not count, and a comment inside the condition stays in it.
        WhereCase{u"/* report */ SELECT * FROM t WHERE a = 1", u"a = 1"},
        WhereCase{u"-- list\nSELECT * FROM t WHERE a = 1 /* ORDER BY a */ AND b = 2 -- GROUP\n", u"a = 1 /* ORDER BY a */ AND b = 2 -- GROUP\n"},
        WhereCase{u"SELECT * FROM t /* WHERE x = 1 */", u""},
        // Strings and quoted names holding clause words are no keywords.
        WhereCase{u"SELECT * FROM t WHERE s = ' ORDER BY ' AND u = 'WHERE'", u"s = ' ORDER BY ' AND u = 'WHERE'"},
        WhereCase{u"SELECT 'WHERE x' FROM t", u""},
        WhereCase{u"SELECT \"where\" FROM t WHERE \"order\" = 1", u"\"order\" = 1"},
        WhereCase{u"SELECT `where` FROM t WHERE `order` = 1 AND `group` = 2 ORDER BY `order`", u"`order` = 1 AND `group` = 2 "},
        // Case of the keywords does not matter; the condition keeps the text as written.
        WhereCase{u"Select * From t Where A = 1 Order By A", u"A = 1 "},
        // The blank run after WHERE (line ends included) is not part of the condition; without a
        // blank the condition starts right after the keyword.
        WhereCase{u"SELECT * FROM t WHERE\r\n  a = 1\r\nORDER BY a", u"a = 1\r\n"},
        WhereCase{u"SELECT * FROM t WHERE(a = 1)", u"(a = 1)"},
        WhereCase{u"SELECT * FROM t WHERE", u""},
        // Words that merely start like keywords are identifiers.
        WhereCase{u"SELECT * FROM t WHERE orders = 1 AND grouped = 2", u"orders = 1 AND grouped = 2"},
        WhereCase{u"  \r\n SELECT a FROM t WHERE b IN (1, 2)", u"b IN (1, 2)"},
        WhereCase{u"", u""},
        WhereCase{u"INSERT INTO t SELECT * FROM u WHERE a = 1", u""}),
    [](const ::testing::TestParamInfo<WhereCase>& info) { return "case" + std::to_string(info.index); });

// A control character outside strings and comments is the lexer's error, which comes through.
TEST(GetWhereErrorTest, AnUnknownSymbolRaisesTheLexersError) {
    EXPECT_THROW(vesk::GetWhereCondition(u"SELECT * FROM t WHERE a\f= 1"), script::EParserError);
    EXPECT_EQ(vesk::GetWhereCondition(u"SELECT * FROM t WHERE a = '\f'"), u"a = '\f'");
}

}  // namespace
