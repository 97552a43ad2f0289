/*
 * Prepares the SQL text that sets up the database accounts, and translates the client's end into
 * printed lines and an exit code. Decoded passwords and the host name flow through
 * EscapeForSqlLiteral into BuildStatements, whose result carries the passwords in clear text and
 * is meant for the client's standard input. Nothing is kept between calls. The root statements
 * stand last because the client logs in as root without a password: if an earlier statement stops
 * the client, root is unchanged and the same login still works on the next run.
 */
#include "pellark/Provisioning.h"

#include <unistd.h>

#include <array>

#include "codec/CredentialCodec.h"
#include "platform/Config.h"
#include "platform/Text.h"

namespace pellark {

namespace {

// Host name buffer: up to 255 characters and the terminating zero.
constexpr std::size_t kHostNameBuffer = 256;

}  // namespace

Passwords DecodeStoredPasswords() {
    using platform::PellarkAccount;
    using platform::PellarkStoredPassword;
    Passwords p;
    p.support = codec::Decode(PellarkStoredPassword(PellarkAccount::Support));
    p.local = codec::Decode(PellarkStoredPassword(PellarkAccount::Local));
    p.agent = codec::Decode(PellarkStoredPassword(PellarkAccount::Agent));
    p.net = codec::Decode(PellarkStoredPassword(PellarkAccount::Net));
    p.administrator = codec::Decode(PellarkStoredPassword(PellarkAccount::Admin));
    return p;
}

std::string EscapeForSqlLiteral(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\'' || c == '\\') out.push_back(c);
        out.push_back(c);
    }
    return out;
}

std::string ComputerName() {
    std::array<char, kHostNameBuffer> buffer{};
    // The system need not terminate a name that was cut short. Offering 255 of the 256 zeroed
    // bytes leaves the last one as terminator in every case.
    if (::gethostname(buffer.data(), buffer.size() - 1) != 0) return {};
    buffer.back() = '\0';
    return std::string(platform::TrimBlanks(buffer.data()));
}

std::string BuildStatements(const Passwords& passwords, std::string_view computerName) {
    // Each value is escaped once here, and the statements below use only these copies; a new value
    // placed between quotes needs the same step.
    const std::string support = EscapeForSqlLiteral(passwords.support);
    const std::string local = EscapeForSqlLiteral(passwords.local);
    const std::string agent = EscapeForSqlLiteral(passwords.agent);
    const std::string net = EscapeForSqlLiteral(passwords.net);
    const std::string admin = EscapeForSqlLiteral(passwords.administrator);
    const std::string host = EscapeForSqlLiteral(computerName);

    std::string s;
    // Each piece except the last ends in a semicolon and a space, so the pieces join into valid
    // separate statements. The capacity is only a starting size; longer text makes the string
    // grow.
    s.reserve(4096);
    // destek: the support account.
    s += "CREATE USER IF NOT EXISTS 'destek'@'localhost' IDENTIFIED BY '" + support + "'; ";
    s += "CREATE USER IF NOT EXISTS 'destek'@'127.0.0.1' IDENTIFIED BY '" + support + "'; ";
    // CREATE USER IF NOT EXISTS leaves an existing account as it is, old rights included. Revoking
    // everything first means that the account ends up with just the grants that follow, on a first
    // run and on a repeated one.
    s += "REVOKE ALL PRIVILEGES, GRANT OPTION FROM 'destek'@'localhost'; ";
    s += "REVOKE ALL PRIVILEGES, GRANT OPTION FROM 'destek'@'127.0.0.1'; ";
    // SHOW DATABASES is a global privilege and can only be granted on *.*, unlike the rights on
    // the single database below.
    s += "GRANT SHOW DATABASES ON *.* TO 'destek'@'localhost'; ";
    s += "GRANT SHOW DATABASES ON *.* TO 'destek'@'127.0.0.1'; ";
    s += "GRANT ALL PRIVILEGES ON teknik_servis_db.* TO 'destek'@'localhost'; ";
    s += "GRANT ALL PRIVILEGES ON teknik_servis_db.* TO 'destek'@'127.0.0.1'; ";
    s += "FLUSH PRIVILEGES; ";
    // lokal: read-only local account.
    s += "CREATE USER IF NOT EXISTS 'lokal'@'localhost' IDENTIFIED BY '" + local + "'; ";
    s += "REVOKE ALL PRIVILEGES, GRANT OPTION FROM 'lokal'@'localhost'; ";
    s += "GRANT SHOW DATABASES ON *.* TO 'lokal'@'localhost'; ";
    s += "GRANT SELECT ON teknik_servis_db.* TO 'lokal'@'localhost'; ";
    s += "FLUSH PRIVILEGES; ";
    // tervana_agent.
    s += "CREATE USER IF NOT EXISTS 'tervana_agent'@'%' IDENTIFIED BY '" + agent + "'; ";
    s += "CREATE USER IF NOT EXISTS 'tervana_agent'@'127.0.0.1' IDENTIFIED BY '" + agent + "'; ";
    s += "CREATE USER IF NOT EXISTS 'tervana_agent'@'::1' IDENTIFIED BY '" + agent + "'; ";
    // The server prefers an exact host over the '%' pattern, so a leftover localhost entry would
    // win for local logins with its own password and rights.
    s += "DROP USER IF EXISTS 'tervana_agent'@'localhost'; ";
    s += "GRANT ALL PRIVILEGES ON *.* TO 'tervana_agent'@'%'; ";
    s += "GRANT ALL PRIVILEGES ON *.* TO 'tervana_agent'@'127.0.0.1'; ";
    s += "GRANT ALL PRIVILEGES ON *.* TO 'tervana_agent'@'::1'; ";
    s += "FLUSH PRIVILEGES; ";
    // tervana_net: Dorsan's account.
    s += "CREATE USER IF NOT EXISTS 'tervana_net'@'%' IDENTIFIED BY '" + net + "'; ";
    s += "CREATE USER IF NOT EXISTS 'tervana_net'@'127.0.0.1' IDENTIFIED BY '" + net + "'; ";
    s += "CREATE USER IF NOT EXISTS 'tervana_net'@'localhost' IDENTIFIED BY '" + net + "'; ";
    s += "CREATE USER IF NOT EXISTS 'tervana_net'@'::1' IDENTIFIED BY '" + net + "'; ";
    // No REVOKE comes first here: these grants only add to what an existing account holds. ALL
    // PRIVILEGES doesn't include the right to pass privileges on, which would need WITH GRANT
    // OPTION.
    s += "GRANT ALL PRIVILEGES ON *.* TO 'tervana_net'@'%'; ";
    s += "GRANT ALL PRIVILEGES ON *.* TO 'tervana_net'@'127.0.0.1'; ";
    s += "GRANT ALL PRIVILEGES ON *.* TO 'tervana_net'@'localhost'; ";
    s += "GRANT ALL PRIVILEGES ON *.* TO 'tervana_net'@'::1'; ";
    s += "FLUSH PRIVILEGES; ";
    // root: the native password method and the administrator password at every host. mysql.user
    // is a view on current servers, so the method of root at localhost is changed with ALTER USER.
    s += "ALTER USER 'root'@'localhost' IDENTIFIED VIA mysql_native_password USING PASSWORD('" + admin + "'); ";
    s += "FLUSH PRIVILEGES; ";
    s += "SET PASSWORD FOR 'root'@'localhost' = PASSWORD('" + admin + "'); ";
    s += "FLUSH PRIVILEGES; ";
    s += "ALTER USER 'root'@'127.0.0.1' IDENTIFIED VIA mysql_native_password USING PASSWORD('" + admin + "'); ";
    s += "ALTER USER 'root'@'::1' IDENTIFIED VIA mysql_native_password USING PASSWORD('" + admin + "'); ";
    // IF EXISTS is needed because an installation may have no root entry for the computer's name.
    // The client stops at the first error in its input by default, so a plain ALTER USER would end
    // the run there.
    s += "ALTER USER IF EXISTS 'root'@'" + host + "' IDENTIFIED VIA mysql_native_password USING PASSWORD('" +
         admin + "'); ";
    s += "FLUSH PRIVILEGES;";
    return s;
}

std::filesystem::path ClientPath(const std::filesystem::path& folder) { return folder / kClientName; }

// The numeric address makes the client use TCP; with the name localhost it would choose the local
// socket and ignore the port. The database is the one positional argument.
std::vector<std::string> ClientArguments() { return {"-uroot", "-h127.0.0.1", "-P3314", "mysql"}; }

// Error number 2 from a failed start gives exit code 2, a client exit code of 1 is passed on as 1,
// and signal 9 gives 128 + 9 = 137.
Report ReportFor(const ClientRun& run) {
    const std::string code = std::to_string(run.code);
    switch (run.outcome) {
        case ClientRun::Outcome::NotStarted:
            return {{"Uygulama çalıştıralamadı. CreateProcess komutu " + code + " kodu döndürdü",
                     "CreateProcess Hata: " + code},
                    run.code};
        case ClientRun::Outcome::Exited:
            if (run.code == 0) return {{"Gorev Sorunsuz Bitti."}, 0};
            return {{"Görev tamamlanamadı. mysql istemcisi " + code + " kodu döndürdü."}, run.code};
        case ClientRun::Outcome::Signaled:
            return {{"Görev tamamlanamadı. mysql istemcisi " + code + " sinyaliyle sonlandı."}, 128 + run.code};
    }
    // Reached only if the outcome holds none of the three named values; a new Outcome needs its
    // own case above, or it is reported as a general error.
    return GeneralErrorReport();
}

Report GeneralErrorReport() {
    return {{"Hata oluştu. Veritabanının yeniden yüklenmesi gerek"}, kGeneralErrorExitCode};
}

}  // namespace pellark
