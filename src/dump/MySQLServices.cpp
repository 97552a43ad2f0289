/*
 * Lists routines and triggers by building a catalogue query, running it on the caller's query
 * object and copying the rows into the caller's vector. The case-sensitivity probe uses that same
 * object and closes it before the listing opens it again, so a result the caller still had open
 * there is lost. Both listings empty the vector before they check the server version, so an old
 * server leaves no stale names behind.
 */
#include "dump/MySQLServices.h"

#include "dump/DumpNames.h"

namespace dump {

namespace {

void OpenBuffered(db::TMySQLQuery& query, std::string sql) {
    query.Close();
    query.SetSQL(std::move(sql));
    query.Open(true);
}

}  // namespace

bool TMySQLMetaService::SchemaNamesExact(db::TMySQLQuery& query) {
    OpenBuffered(query, "SELECT @@lower_case_table_names");
    // Settings 1 and 2 both give false, and so does an empty result, which leads to the lower-case
    // comparison.
    const bool exact = !query.Eof() && query.AsInteger(0) == 0;
    query.Close();
    return exact;
}

std::string TMySQLMetaService::SchemaCondition(db::TMySQLConnection& connection, std::string_view column,
                                               const std::string& database, bool exact) {
    const std::string name = database.empty() ? std::string("mysql") : database;
    // The binary casts keep a collation from treating Shop and shop as equal; CONVERT first brings
    // the literal to utf8, so that both sides are compared in the same encoding.
    if (exact)
        return "CAST(" + std::string(column) + " AS BINARY) = CAST(CONVERT(" + connection.QuoteString(name) +
               " USING utf8) AS BINARY)";
    return "LOWER(" + std::string(column) + ") = " + connection.QuoteString(AsciiLower(name));
}

void TMySQLMetaService::GetStoredProcNames(db::TMySQLConnection& connection, db::TMySQLQuery& query,
                                           std::vector<TRoutineEntry>& list, const std::string& database) {
    list.clear();
    const int major = connection.ServerMajor();
    if (major <= 4) return;
    std::string sql;
    // This test has to precede the next one, whose release <= 3 would also match 5.0.0. Release
    // 5.0.3 still reads mysql.proc, while 5.0.4 and 5.1.0 go to information_schema.
    if (major == 5 && connection.ServerMinor() == 0 && connection.ServerRelease() == 0) {
        sql = "SELECT name, type FROM mysql.proc ORDER BY name, type";
    } else if (major == 5 && connection.ServerMinor() == 0 && connection.ServerRelease() <= 3) {
        sql = "SELECT name, type FROM mysql.proc WHERE " +
              SchemaCondition(connection, "db", database, false) + " ORDER BY name, type";
    } else {
        const bool exact = SchemaNamesExact(query);
        sql = "SELECT ROUTINE_NAME, ROUTINE_TYPE FROM information_schema.routines WHERE " +
              SchemaCondition(connection, "routine_schema", database, exact) +
              " ORDER BY ROUTINE_NAME, ROUTINE_TYPE";
    }
    OpenBuffered(query, std::move(sql));
    for (; !query.Eof(); query.Next()) list.push_back({query.AsString(0), query.AsString(1)});
    query.Close();
}

void TMySQLMetaService::GetTriggerNames(db::TMySQLConnection& connection, db::TMySQLQuery& query, bool allTriggers,
                                        std::vector<std::string>& list, const std::string& database) {
    list.clear();
    if (connection.ServerMajor() <= 4) return;
    std::string condition;
    // With allTriggers the condition stays empty and the probe is not run.
    if (!allTriggers) condition = "WHERE " + SchemaCondition(connection, "TRIGGER_SCHEMA", database, SchemaNamesExact(query));
    // The triggers of one table, event and timing in their action order, so that creating them in
    // turn gives the same order back.
    OpenBuffered(query, "SELECT TRIGGER_SCHEMA, TRIGGER_NAME FROM information_schema.TRIGGERS " + condition +
                            " ORDER BY TRIGGER_SCHEMA, EVENT_OBJECT_TABLE, EVENT_MANIPULATION, ACTION_TIMING,"
                            " ACTION_ORDER, TRIGGER_NAME");
    for (; !query.Eof(); query.Next()) {
        std::string name = query.AsString(1);
        // Trigger ins of schema shop becomes shop.ins.
        if (allTriggers) {
            const std::string schema = query.AsString(0);
            if (!schema.empty()) name = schema + "." + name;
        }
        list.push_back(std::move(name));
    }
    query.Close();
}

}  // namespace dump
