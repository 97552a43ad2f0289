// Listings of a database's stored routines and triggers, read from the server.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/MySQL.h"

namespace dump {

// A routine of the list: its name and, when known, its type ("PROCEDURE" or "FUNCTION"). A
// procedure and a function of one name are two entries.
struct TRoutineEntry {
    std::string name;
    std::string type;
    bool operator==(const TRoutineEntry&) const = default;
};

class TMySQLMetaService {
public:
    // The routines of `database` (bytes as the server names it; empty means "mysql") with their
    // types, ordered by name and type. Nothing for a server of major version 4 or lower.
    static void GetStoredProcNames(db::TMySQLConnection& connection, db::TMySQLQuery& query,
                                   std::vector<TRoutineEntry>& list, const std::string& database);
    // The trigger names of `database` (all databases' triggers as "schema.name" with
    // `allTriggers`), ordered by schema, table, event, timing and action order. Nothing for a server
    // of major version 4 or lower.
    static void GetTriggerNames(db::TMySQLConnection& connection, db::TMySQLQuery& query, bool allTriggers,
                                std::vector<std::string>& list, const std::string& database);

    // True when the server's database names are case-sensitive (lower_case_table_names = 0).
    static bool SchemaNamesExact(db::TMySQLQuery& query);
    // A condition comparing the schema column with the database name: exactly (byte for byte)
    // when `exact`, otherwise both sides in lower case. The name is escaped as a string literal;
    // an empty name stands for "mysql".
    static std::string SchemaCondition(db::TMySQLConnection& connection, std::string_view column,
                                       const std::string& database, bool exact);
};

}  // namespace dump
