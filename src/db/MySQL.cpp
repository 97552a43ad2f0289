// Connection, query and command over MariaDB Connector/C.
#include "db/MySQL.h"

#include <errmsg.h>
#include <mysql.h>

#include <algorithm>
#include <charconv>
#include <mutex>
#include <optional>

#include "db/Escaping.h"
#include "platform/Errors.h"
#include "platform/Text.h"

namespace db {

namespace {

// Connector/C must be initialised once per process before the first handle, and not concurrently.
void EnsureLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

// Authentication methods the client may use. The interactive "dialog" method is left out: it would
// ask for a password on the terminal, and a connect must never wait for input.
constexpr const char* kAllowedAuth =
    "mysql_native_password,client_ed25519,caching_sha2_password,sha256_password";

// The client's packet limit: the protocol's largest packet (1 GiB, the highest max_allowed_packet a
// server takes), so the client side never refuses a statement or a row that the server accepts.
constexpr unsigned long kMaxPacket = 1024UL * 1024UL * 1024UL;

bool IsLargeObjectType(int type) {
    return (type >= ftTinyBlob && type <= ftBlob) || type == ftJson || type == ftGeometry;
}

std::string Text(const char* s, unsigned int length) { return s ? std::string(s, length) : std::string(); }

// Reads and drops the current result of the last statement, if it has one. Returns false (error
// left on the handle) when reading it fails.
bool DrainResult(MYSQL* m) {
    if (MYSQL_RES* res = mysql_use_result(m)) {
        while (mysql_fetch_row(res)) {
        }
        const bool failed = mysql_errno(m) != 0;
        mysql_free_result(res);
        return !failed;
    }
    return mysql_field_count(m) == 0;
}

// Reads and drops every further result of the last statement. Returns false (error left on the
// handle) when one of them fails.
bool DrainMoreResults(MYSQL* m) {
    for (;;) {
        const int next = mysql_next_result(m);
        if (next > 0) return false;
        if (next != 0) return true;
        if (!DrainResult(m)) return false;
    }
}

}  // namespace

struct TMySQLConnection::Impl {
    MYSQL* mysql = nullptr;
    // One entry per Hold(): whether that Hold() opened the connection.
    std::vector<bool> holds;
    // Queries with an open result on this connection (closed before the handle goes away).
    std::vector<TMySQLQuery*> openQueries;
    // The streamed query whose rows are being read, if any.
    TMySQLQuery* streaming = nullptr;
    // Whether the session's SQL mode holds NO_BACKSLASH_ESCAPES, as last asked; unknown after
    // connecting and after any statement (it may have changed the mode).
    std::optional<bool> noBackslashEscapes;
    bool lastCheckServerSqlMode = false;
    bool multiStatementsOn = false;
    // Told when the connection is destroyed, in the order they registered.
    std::vector<TConnectionObserver*> observers;

    // Raised before a statement is sent while a streamed query still has rows to read. The client
    // library would refuse too, but its error would then stick to the handle and be taken for a
    // failure of the streamed rows.
    void CheckNoStreaming(TMySQLConnection& owner) {
        if (streaming) owner.RaiseError(CR_COMMANDS_OUT_OF_SYNC, "Commands out of sync; you can't run this command now");
    }

    void RaiseLast(TMySQLConnection& owner) {
        owner.RaiseError(static_cast<int>(mysql_errno(mysql)), mysql_error(mysql));
    }
};

// ---------------------------------------------------------------------------------------------
// Connection

TMySQLConnection::TMySQLConnection() : impl_(std::make_unique<Impl>()) {}

TMySQLConnection::~TMySQLConnection() {
    // Each observer is taken off the list before it is told, so one may still add or remove others
    // (itself included) while it is being told.
    std::vector<TConnectionObserver*>& observers = impl_->observers;
    while (!observers.empty()) {
        TConnectionObserver* observer = observers.front();
        observers.erase(observers.begin());
        observer->ConnectionDestroyed(*this);
    }
    try {
        Disconnect();
    } catch (...) {
    }
}

void TMySQLConnection::FreeNotification(TConnectionObserver* observer) {
    if (!observer) return;
    std::vector<TConnectionObserver*>& observers = impl_->observers;
    if (std::find(observers.begin(), observers.end(), observer) == observers.end()) observers.push_back(observer);
}

void TMySQLConnection::RemoveFreeNotification(TConnectionObserver* observer) {
    std::vector<TConnectionObserver*>& observers = impl_->observers;
    observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
}

void TMySQLConnection::RaiseError(int code, const std::string& message) {
    EDatabaseError error(code, message);
    bool raise = true;
    if (OnError) OnError(*this, error, raise);
    if (!raise) throw platform::EAbort();
    throw error;
}

void TMySQLConnection::Connect() {
    if (impl_->mysql) return;
    EnsureLibrary();
    MYSQL* m = mysql_init(nullptr);
    if (!m) RaiseError(CR_OUT_OF_MEMORY, "Cannot create a client handle");

    unsigned timeout = ConnectTimeoutSeconds;
    mysql_optionsv(m, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    unsigned localInfile = 0;
    mysql_optionsv(m, MYSQL_OPT_LOCAL_INFILE, &localInfile);
    my_bool reconnect = 0;
    mysql_optionsv(m, MYSQL_OPT_RECONNECT, &reconnect);
    unsigned long maxPacket = kMaxPacket;
    mysql_optionsv(m, MYSQL_OPT_MAX_ALLOWED_PACKET, &maxPacket);
    mysql_optionsv(m, MARIADB_OPT_RESTRICTED_AUTH, kAllowedAuth);
    std::string charset = Charset;
    if (charset.empty() && UseUnicode) charset = "utf8mb4";
    if (!charset.empty()) mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, charset.c_str());
    // Always TCP to Server:Port, also for "localhost" (which would otherwise mean the local socket).
    unsigned protocol = MYSQL_PROTOCOL_TCP;
    mysql_optionsv(m, MYSQL_OPT_PROTOCOL, &protocol);

    unsigned long flags = CLIENT_MULTI_RESULTS;
    if (MultiStatements) flags |= CLIENT_MULTI_STATEMENTS;
    const char* database = Database.empty() ? nullptr : Database.c_str();
    if (!mysql_real_connect(m, Server.c_str(), Username.c_str(), Password.c_str(), database,
                            static_cast<unsigned>(Port), nullptr, flags)) {
        int code = static_cast<int>(mysql_errno(m));
        std::string message = mysql_error(m);
        mysql_close(m);
        // Connector/C reports a TCP connection that could not be made (nothing listening, no route,
        // time-out) with the local-socket code; callers tell "cannot connect to the server" by 2003.
        if (code == CR_CONNECTION_ERROR) code = CR_CONN_HOST_ERROR;
        RaiseError(code, message);
    }
    // The server runs its init_connect after the handshake for accounts without SUPER; a legacy
    // "SET NAMES latin1" there would have the session read and send text in another set than the
    // connection's. The connection's own set is set again once the session stands.
    if (!charset.empty() && mysql_set_character_set(m, charset.c_str()) != 0) {
        const int code = static_cast<int>(mysql_errno(m));
        std::string message = mysql_error(m);
        mysql_close(m);
        RaiseError(code, message);
    }
    impl_->mysql = m;
    impl_->noBackslashEscapes.reset();
    impl_->multiStatementsOn = MultiStatements;
}

void TMySQLConnection::Disconnect() {
    // Results must be freed while their handle still exists.
    while (!impl_->openQueries.empty()) impl_->openQueries.back()->Close();
    if (impl_->mysql) {
        mysql_close(impl_->mysql);
        impl_->mysql = nullptr;
    }
    impl_->noBackslashEscapes.reset();
}

bool TMySQLConnection::Connected() const { return impl_->mysql != nullptr; }

void TMySQLConnection::Hold() {
    const bool connecting = !Connected();
    if (connecting) Connect();
    impl_->holds.push_back(connecting);
}

void TMySQLConnection::Release() {
    if (impl_->holds.empty()) return;
    const bool connected = impl_->holds.back();
    impl_->holds.pop_back();
    if (connected) Disconnect();
}

std::string TMySQLConnection::CurrentDatabase() {
    TMySQLQuery query(*this);
    query.SetSQL(std::string("SELECT DATABASE()"));
    query.Open(true);
    return query.Eof() ? std::string() : query.AsString(0);
}

void TMySQLConnection::SetCurrentDatabase(const std::string& name) {
    if (Connected()) {
        impl_->CheckNoStreaming(*this);
        if (mysql_select_db(impl_->mysql, name.c_str()) != 0) impl_->RaiseLast(*this);
    }
    Database = name;
}

int TMySQLConnection::ServerMajor() const {
    return impl_->mysql ? static_cast<int>(mysql_get_server_version(impl_->mysql) / 10000) : 0;
}

int TMySQLConnection::ServerMinor() const {
    return impl_->mysql ? static_cast<int>(mysql_get_server_version(impl_->mysql) / 100 % 100) : 0;
}

int TMySQLConnection::ServerRelease() const {
    return impl_->mysql ? static_cast<int>(mysql_get_server_version(impl_->mysql) % 100) : 0;
}

std::string TMySQLConnection::ServerVersionText() const {
    if (!impl_->mysql) return {};
    const char* info = mysql_get_server_info(impl_->mysql);
    return info ? info : "";
}

std::string TMySQLConnection::ClientVersionText() {
    const char* info = mysql_get_client_info();
    return info ? info : "";
}

std::string TMySQLConnection::HostInfo() const { return Server; }

bool TMySQLConnection::Protocol41() const {
    if (!impl_->mysql) return false;
    unsigned long serverCaps = 0;
    unsigned long clientCaps = 0;
    if (mariadb_get_infov(impl_->mysql, MARIADB_CONNECTION_SERVER_CAPABILITIES, &serverCaps) != 0) return false;
    if (mariadb_get_infov(impl_->mysql, MARIADB_CONNECTION_CLIENT_CAPABILITIES, &clientCaps) != 0) return false;
    return (serverCaps & CLIENT_PROTOCOL_41) && (clientCaps & CLIENT_PROTOCOL_41);
}

bool TMySQLConnection::EncodeStatement(std::u16string_view sql, std::string& bytes) const {
    if (UseUnicode || IsUtf8) {
        bytes = platform::Utf16ToUtf8(sql);
        return true;
    }
    return platform::Utf16ToLatin1(sql, bytes);
}

std::string TMySQLConnection::EncodeStatement(std::u16string_view sql) const {
    std::string bytes;
    if (!EncodeStatement(sql, bytes)) {
        const_cast<TMySQLConnection*>(this)->RaiseError(
            0, "Statement text holds a character that the single-byte encoding cannot carry");
    }
    return bytes;
}

std::uint64_t TMySQLConnection::ExecSQL(std::u16string_view sql) { return ExecSQL(EncodeStatement(sql)); }

std::uint64_t TMySQLConnection::ExecSQL(std::string_view sqlBytes) {
    Connect();
    impl_->CheckNoStreaming(*this);
    MYSQL* m = impl_->mysql;
    impl_->noBackslashEscapes.reset();
    if (MultiStatements != impl_->multiStatementsOn) {
        if (mysql_set_server_option(m, MultiStatements ? MYSQL_OPTION_MULTI_STATEMENTS_ON
                                                       : MYSQL_OPTION_MULTI_STATEMENTS_OFF) != 0)
            impl_->RaiseLast(*this);
        impl_->multiStatementsOn = MultiStatements;
    }
    if (mysql_real_query(m, sqlBytes.data(), static_cast<unsigned long>(sqlBytes.size())) != 0)
        impl_->RaiseLast(*this);
    // Read every result the statement produces (a procedure call or several statements give more
    // than one); rows are read one at a time and dropped.
    std::uint64_t affected = 0;
    for (;;) {
        if (MYSQL_RES* res = mysql_use_result(m)) {
            while (mysql_fetch_row(res)) {
            }
            const bool failed = mysql_errno(m) != 0;
            if (failed) {
                int code = static_cast<int>(mysql_errno(m));
                std::string message = mysql_error(m);
                mysql_free_result(res);
                RaiseError(code, message);
            }
            mysql_free_result(res);
        } else if (mysql_field_count(m) != 0) {
            impl_->RaiseLast(*this);
        } else {
            const my_ulonglong rows = mysql_affected_rows(m);
            if (rows != static_cast<my_ulonglong>(-1)) affected += rows;
        }
        const int next = mysql_next_result(m);
        if (next > 0) impl_->RaiseLast(*this);
        if (next != 0) break;
    }
    return affected;
}

std::unique_ptr<TMySQLConnection> TMySQLConnection::NewWithSameSettings() const {
    auto other = std::make_unique<TMySQLConnection>();
    other->Server = Server;
    other->Port = Port;
    other->Username = Username;
    other->Password = Password;
    other->Database = Database;
    other->Charset = Charset;
    other->UseUnicode = UseUnicode;
    other->IsUtf8 = IsUtf8;
    other->CheckServerSqlMode = CheckServerSqlMode;
    other->ConnectTimeoutSeconds = ConnectTimeoutSeconds;
    return other;
}

bool TMySQLConnection::TryExecSQL(std::string_view sqlBytes) noexcept {
    MYSQL* m = impl_->mysql;
    if (!m || impl_->streaming) return false;
    impl_->noBackslashEscapes.reset();
    if (mysql_real_query(m, sqlBytes.data(), static_cast<unsigned long>(sqlBytes.size())) != 0) return false;
    return DrainResult(m) && DrainMoreResults(m);
}

std::optional<bool> TMySQLConnection::InTransaction() noexcept {
    MYSQL* m = impl_->mysql;
    if (!m || impl_->streaming) return std::nullopt;
    static constexpr std::string_view kAsk = "SELECT @@in_transaction";
    if (mysql_real_query(m, kAsk.data(), static_cast<unsigned long>(kAsk.size())) != 0) return std::nullopt;
    MYSQL_RES* res = mysql_store_result(m);
    if (!res) return std::nullopt;
    std::optional<bool> open;
    if (MYSQL_ROW row = mysql_fetch_row(res)) open = row[0] && row[0][0] != '0';
    mysql_free_result(res);
    if (!DrainMoreResults(m)) return std::nullopt;
    return open;
}

std::optional<std::vector<std::optional<std::string>>> TMySQLConnection::TryQueryRow(std::string_view sqlBytes) noexcept {
    MYSQL* m = impl_->mysql;
    if (!m || impl_->streaming) return std::nullopt;
    if (mysql_real_query(m, sqlBytes.data(), static_cast<unsigned long>(sqlBytes.size())) != 0) return std::nullopt;
    MYSQL_RES* res = mysql_store_result(m);
    if (!res) {
        DrainMoreResults(m);
        return std::nullopt;
    }
    std::optional<std::vector<std::optional<std::string>>> row;
    try {
        if (MYSQL_ROW values = mysql_fetch_row(res)) {
            const unsigned count = mysql_num_fields(res);
            const unsigned long* lengths = mysql_fetch_lengths(res);
            row.emplace();
            for (unsigned i = 0; i < count; ++i) {
                if (values[i]) row->emplace_back(std::string(values[i], lengths[i]));
                else row->emplace_back(std::nullopt);
            }
        }
    } catch (...) {
        row.reset();
    }
    mysql_free_result(res);
    if (!DrainMoreResults(m)) return std::nullopt;
    return row;
}

std::string TMySQLConnection::QuoteString(std::string_view bytes) {
    return QuoteEscaped(bytes, UseDoubledQuotes());
}

std::u16string TMySQLConnection::QuoteString(std::u16string_view text) {
    return QuoteEscaped(text, UseDoubledQuotes());
}

bool TMySQLConnection::UseDoubledQuotes() {
    const bool turnedOn = CheckServerSqlMode && !impl_->lastCheckServerSqlMode;
    impl_->lastCheckServerSqlMode = CheckServerSqlMode;
    if (!CheckServerSqlMode || !impl_->mysql) return false;
    if (turnedOn) impl_->noBackslashEscapes.reset();
    if (!impl_->noBackslashEscapes) {
        if (impl_->streaming) {
            // No statement can run while rows are streamed; the server's status flag of its last
            // reply tells the same.
            unsigned status = 0;
            mariadb_get_infov(impl_->mysql, MARIADB_CONNECTION_SERVER_STATUS, &status);
            return (status & SERVER_STATUS_NO_BACKSLASH_ESCAPES) != 0;
        }
        TMySQLQuery query(*this);
        query.SetSQL(std::string("SELECT @@session.sql_mode"));
        query.Open(true);
        impl_->noBackslashEscapes = !query.Eof() && SqlModeHasNoBackslashEscapes(query.Value(0));
    }
    return *impl_->noBackslashEscapes;
}

// ---------------------------------------------------------------------------------------------
// Query

struct TMySQLQuery::State {
    MYSQL_RES* res = nullptr;
    bool buffered = false;
    bool active = false;
    bool eof = true;
    std::vector<TFieldInfo> fields;
    MYSQL_ROW row = nullptr;
    unsigned long* lengths = nullptr;
    std::uint64_t recNo = 0;
};

TMySQLQuery::TMySQLQuery(TMySQLConnection& connection) : connection_(&connection), state_(std::make_unique<State>()) {}

TMySQLQuery::~TMySQLQuery() { Close(); }

void TMySQLQuery::SetConnection(TMySQLConnection& connection) {
    Close();
    connection_ = &connection;
}

void TMySQLQuery::SetSQL(std::string sqlBytes) {
    Close();
    sql_ = std::move(sqlBytes);
}

void TMySQLQuery::SetSQL(std::u16string_view sql) { SetSQL(connection_->EncodeStatement(sql)); }


void TMySQLQuery::Open(bool buffered) {
    Close();
    TMySQLConnection& con = *connection_;
    con.Connect();
    auto& impl = con.impl();
    impl.CheckNoStreaming(con);
    MYSQL* m = impl.mysql;
    impl.noBackslashEscapes.reset();  // the statement may change the SQL mode
    if (mysql_real_query(m, sql_.data(), static_cast<unsigned long>(sql_.size())) != 0) impl.RaiseLast(con);
    MYSQL_RES* res = buffered ? mysql_store_result(m) : mysql_use_result(m);
    if (!res) {
        if (mysql_field_count(m) != 0) impl.RaiseLast(con);
        // A statement without a result set: an open query without columns and rows.
        if (!DrainMoreResults(m)) impl.RaiseLast(con);
    } else if (buffered && !DrainMoreResults(m)) {
        int code = static_cast<int>(mysql_errno(m));
        std::string message = mysql_error(m);
        mysql_free_result(res);
        con.RaiseError(code, message);
    }

    State& s = *state_;
    s.res = res;
    s.buffered = buffered;
    s.active = true;
    s.eof = false;
    s.recNo = 0;
    s.fields.clear();
    impl.openQueries.push_back(this);
    if (res && !buffered) impl.streaming = this;
    if (res) {
        const unsigned count = mysql_num_fields(res);
        const MYSQL_FIELD* f = mysql_fetch_fields(res);
        s.fields.reserve(count);
        for (unsigned i = 0; i < count; ++i) {
            TFieldInfo info;
            info.name = Text(f[i].name, f[i].name_length);
            info.orgName = Text(f[i].org_name, f[i].org_name_length);
            info.table = Text(f[i].table, f[i].table_length);
            info.orgTable = Text(f[i].org_table, f[i].org_table_length);
            info.database = Text(f[i].db, f[i].db_length);
            info.typeCode = static_cast<int>(f[i].type);
            info.flags = f[i].flags;
            info.charsetNr = f[i].charsetnr;
            info.length = f[i].length;
            info.decimals = f[i].decimals;
            info.binary = f[i].charsetnr == 63;
            info.largeObject = IsLargeObjectType(info.typeCode);
            s.fields.push_back(std::move(info));
        }
    }
    Next();
}

void TMySQLQuery::Close() {
    State& s = *state_;
    if (!s.active) return;
    auto& impl = connection_->impl();
    if (s.res) {
        // Freeing a streamed result reads its remaining rows, so the connection can go on.
        mysql_free_result(s.res);
        if (!s.buffered && impl.mysql) DrainMoreResults(impl.mysql);
    }
    if (impl.streaming == this) impl.streaming = nullptr;
    auto& open = impl.openQueries;
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
    s = State();
}

bool TMySQLQuery::Active() const { return state_->active; }

std::size_t TMySQLQuery::FieldCount() const { return state_->fields.size(); }

const TFieldInfo& TMySQLQuery::Field(std::size_t i) const {
    if (i >= state_->fields.size()) throw platform::EAssertionFailed("Column index out of range");
    return state_->fields[i];
}

int TMySQLQuery::FieldIndex(std::string_view name) const {
    const auto& fields = state_->fields;
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (platform::SameTextAscii(fields[i].name, name)) return static_cast<int>(i);
    return -1;
}

bool TMySQLQuery::Eof() const { return state_->eof; }

void TMySQLQuery::Next() {
    State& s = *state_;
    if (!s.active || s.eof) return;
    if (!s.res) {
        s.eof = true;
        return;
    }
    s.row = mysql_fetch_row(s.res);
    if (s.row) {
        s.lengths = mysql_fetch_lengths(s.res);
        ++s.recNo;
        return;
    }
    s.eof = true;
    s.lengths = nullptr;
    if (s.buffered) return;
    TMySQLConnection& con = *connection_;
    auto& impl = con.impl();
    MYSQL* m = impl.mysql;
    if (mysql_errno(m) != 0) {
        // The server or the link failed in the middle of the rows.
        int code = static_cast<int>(mysql_errno(m));
        std::string message = mysql_error(m);
        Close();
        con.RaiseError(code, message);
    }
    // All rows read: take in any further results now, so their errors are not lost and the
    // connection is free for the next statement.
    mysql_free_result(s.res);
    s.res = nullptr;
    if (impl.streaming == this) impl.streaming = nullptr;
    if (!DrainMoreResults(m)) {
        int code = static_cast<int>(mysql_errno(m));
        std::string message = mysql_error(m);
        Close();
        con.RaiseError(code, message);
    }
}

std::uint64_t TMySQLQuery::RecordCount() const {
    const State& s = *state_;
    if (!s.active) return 0;
    if (!s.buffered) connection_->RaiseError(0, "The record count of a streamed query is not known");
    return s.res ? mysql_num_rows(s.res) : 0;
}

std::uint64_t TMySQLQuery::RecNo() const { return state_->eof ? 0 : state_->recNo; }

namespace {

void CheckCell(bool hasRow, std::size_t i, std::size_t count) {
    if (!hasRow) throw platform::EAssertionFailed("The query has no current row");
    if (i >= count) throw platform::EAssertionFailed("Column index out of range");
}

}  // namespace

bool TMySQLQuery::IsNull(std::size_t i) const {
    const State& s = *state_;
    CheckCell(s.active && !s.eof && s.row, i, s.fields.size());
    return s.row[i] == nullptr;
}

std::string_view TMySQLQuery::Value(std::size_t i) const {
    const State& s = *state_;
    CheckCell(s.active && !s.eof && s.row, i, s.fields.size());
    if (!s.row[i]) return {};
    return std::string_view(s.row[i], s.lengths[i]);
}

std::string TMySQLQuery::AsString(std::size_t i) const { return std::string(Value(i)); }

std::int64_t TMySQLQuery::AsInteger(std::size_t i) const {
    if (IsNull(i)) return 0;
    std::string_view text = Value(i);
    std::int64_t value = 0;
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
        connection_->RaiseError(0, "'" + std::string(text) + "' is not a valid integer value for column " +
                                       state_->fields[i].name);
    }
    return value;
}

// ---------------------------------------------------------------------------------------------
// Command

TMySQLCommand::TMySQLCommand(TMySQLConnection& connection) : connection_(&connection) {}

void TMySQLCommand::Execute() { Execute(connection_->EncodeStatement(sql_)); }

void TMySQLCommand::Execute(std::string_view sqlBytes) {
    rowsAffected_ = 0;
    rowsAffected_ = connection_->ExecSQL(sqlBytes);
    if (AutoCommit) connection_->ExecSQL(std::string_view("COMMIT"));
}

}  // namespace db
