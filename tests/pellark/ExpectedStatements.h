// The statement text Pellark must hand to the client, written out row by row. Placeholders stand
// for values already escaped by the caller: {S} support, {L} local, {A} agent, {N} net,
// {R} administrator password, {H} computer name.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>

namespace pellark_test {

// Keeps the expected SQL as a table of rows and joins them into the one string that a test
// compares with the recorded client input. ExpectedStatements walks the rows in order and fills
// the placeholders from an EscapedValues. The comparison is exact, so row order and spacing count:
// the space that ends each row but the last is the separator, and nothing is added when joining.
inline constexpr std::array<std::string_view, 39> kStatementRows = {
    /* 1 */ "CREATE USER IF NOT EXISTS 'destek'@'localhost' IDENTIFIED BY '{S}'; ",
    /* 2 */ "CREATE USER IF NOT EXISTS 'destek'@'127.0.0.1' IDENTIFIED BY '{S}'; ",
    /* 3 */ "REVOKE ALL PRIVILEGES, GRANT OPTION FROM 'destek'@'localhost'; ",
    /* 4 */ "REVOKE ALL PRIVILEGES, GRANT OPTION FROM 'destek'@'127.0.0.1'; ",
    /* 5 */ "GRANT SHOW DATABASES ON *.* TO 'destek'@'localhost'; ",
    /* 6 */ "GRANT SHOW DATABASES ON *.* TO 'destek'@'127.0.0.1'; ",
    /* 7 */ "GRANT ALL PRIVILEGES ON teknik_servis_db.* TO 'destek'@'localhost'; ",
    /* 8 */ "GRANT ALL PRIVILEGES ON teknik_servis_db.* TO 'destek'@'127.0.0.1'; ",
    /* 9 */ "FLUSH PRIVILEGES; ",
    /* 10 */ "CREATE USER IF NOT EXISTS 'lokal'@'localhost' IDENTIFIED BY '{L}'; ",
    /* 11 */ "REVOKE ALL PRIVILEGES, GRANT OPTION FROM 'lokal'@'localhost'; ",
    /* 12 */ "GRANT SHOW DATABASES ON *.* TO 'lokal'@'localhost'; ",
    /* 13 */ "GRANT SELECT ON teknik_servis_db.* TO 'lokal'@'localhost'; ",
    /* 14 */ "FLUSH PRIVILEGES; ",
    /* 15 */ "CREATE USER IF NOT EXISTS 'tervana_agent'@'%' IDENTIFIED BY '{A}'; ",
    /* 16 */ "CREATE USER IF NOT EXISTS 'tervana_agent'@'127.0.0.1' IDENTIFIED BY '{A}'; ",
    /* 17 */ "CREATE USER IF NOT EXISTS 'tervana_agent'@'::1' IDENTIFIED BY '{A}'; ",
    /* 18 */ "DROP USER IF EXISTS 'tervana_agent'@'localhost'; ",
    /* 19 */ "GRANT ALL PRIVILEGES ON *.* TO 'tervana_agent'@'%'; ",
    /* 20 */ "GRANT ALL PRIVILEGES ON *.* TO 'tervana_agent'@'127.0.0.1'; ",
    /* 21 */ "GRANT ALL PRIVILEGES ON *.* TO 'tervana_agent'@'::1'; ",
    /* 22 */ "FLUSH PRIVILEGES; ",
    /* 23 */ "CREATE USER IF NOT EXISTS 'tervana_net'@'%' IDENTIFIED BY '{N}'; ",
    /* 24 */ "CREATE USER IF NOT EXISTS 'tervana_net'@'127.0.0.1' IDENTIFIED BY '{N}'; ",
    /* 25 */ "CREATE USER IF NOT EXISTS 'tervana_net'@'localhost' IDENTIFIED BY '{N}'; ",
    /* 26 */ "CREATE USER IF NOT EXISTS 'tervana_net'@'::1' IDENTIFIED BY '{N}'; ",
    /* 27 */ "GRANT ALL PRIVILEGES ON *.* TO 'tervana_net'@'%'; ",
    /* 28 */ "GRANT ALL PRIVILEGES ON *.* TO 'tervana_net'@'127.0.0.1'; ",
    /* 29 */ "GRANT ALL PRIVILEGES ON *.* TO 'tervana_net'@'localhost'; ",
    /* 30 */ "GRANT ALL PRIVILEGES ON *.* TO 'tervana_net'@'::1'; ",
    /* 31 */ "FLUSH PRIVILEGES; ",
    // root at localhost: ALTER USER, since mysql.user is a view that cannot be updated.
    /* 32 */ "ALTER USER 'root'@'localhost' IDENTIFIED VIA mysql_native_password USING PASSWORD('{R}'); ",
    /* 33 */ "FLUSH PRIVILEGES; ",
    /* 34 */ "SET PASSWORD FOR 'root'@'localhost' = PASSWORD('{R}'); ",
    /* 35 */ "FLUSH PRIVILEGES; ",
    /* 36 */ "ALTER USER 'root'@'127.0.0.1' IDENTIFIED VIA mysql_native_password USING PASSWORD('{R}'); ",
    /* 37 */ "ALTER USER 'root'@'::1' IDENTIFIED VIA mysql_native_password USING PASSWORD('{R}'); ",
    /* 38 */ "ALTER USER IF EXISTS 'root'@'{H}' IDENTIFIED VIA mysql_native_password USING PASSWORD('{R}'); ",
    /* 39 */ "FLUSH PRIVILEGES;",
};

// The values land between single quotes in the rows, so they must arrive already escaped for an
// SQL literal; nothing here escapes them.
struct EscapedValues {
    std::string support, local, agent, net, administrator, computerName;
};

// The 39 rows joined, each placeholder replaced by its value (values are not scanned again).
inline std::string ExpectedStatements(const EscapedValues& v) {
    // The map points at the caller's strings without copying them, which holds because it does not
    // outlive the call.
    const std::map<std::string_view, const std::string*> values = {
        {"{S}", &v.support}, {"{L}", &v.local},         {"{A}", &v.agent},
        {"{N}", &v.net},     {"{R}", &v.administrator}, {"{H}", &v.computerName},
    };
    std::string out;
    // The row is a copied view used as a cursor: remove_prefix shortens the copy and leaves the
    // table as it is.
    for (std::string_view row : kStatementRows) {
        while (!row.empty()) {
            const auto open = row.find('{');
            // A placeholder takes three characters, so a brace with fewer than two after it is
            // plain text and ends the row. The npos test must come first, since npos + 3 wraps
            // round to 2 and would look like a valid position.
            if (open == std::string_view::npos || open + 3 > row.size()) {
                out += row;
                break;
            }
            // In row 1 this copies everything up to the brace, then {S} is looked up, and '; is
            // left for the next pass.
            out += row.substr(0, open);
            const auto it = values.find(row.substr(open, 3));
            if (it == values.end()) {
                // Only the brace is consumed for an unknown key, so a placeholder right behind it
                // is still found: {{S} gives a brace followed by the support value.
                out += '{';
                row.remove_prefix(open + 1);
            } else {
                // The value goes to the output and never back into the row, so a password that
                // contains {R} keeps those three characters.
                out += *it->second;
                row.remove_prefix(open + 3);
            }
        }
    }
    return out;
}

}  // namespace pellark_test
